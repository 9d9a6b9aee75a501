// The one error base and the one describer: which words a failure shows, whatever threw it.

#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Gateway/GatewayPayloadDecoding.h"
#include "VantrelKit/NodeCommands/CanvasCommands.h"
#include "VantrelKit/Talk/TalkSpeechError.h"
#include "VantrelKit/WebView/WebViewJavaScriptSupport.h"

#include "../QStringPrinter.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vantrel;

namespace VantrelErrorTests {
namespace {

struct Silent : VantrelError
{
    QString message() const override { return {}; }
};

} // namespace

TEST(VantrelError, DescribeErrorGivesTheUserFacingWordsOfAnyFailure)
{
    const QString fallback = QStringLiteral("unknown error");
    struct Case
    {
        const char *name;
        std::exception_ptr error;
        QString expected;
    } cases[] = {
        { "gateway response",
            std::make_exception_ptr(GatewayResponseError(
                QStringLiteral("chat.send"), QStringLiteral("INVALID_REQUEST"), QStringLiteral("bad"), std::nullopt)),
            QStringLiteral("chat.send: [INVALID_REQUEST] bad") },
        // message(), not the developer's what().
        { "cancelled", std::make_exception_ptr(CancelledError()), QStringLiteral("The operation was cancelled.") },
        { "speech timed out", std::make_exception_ptr(TalkSpeechError::timedOut(3)),
            TalkSpeechError::timedOut(3).message() },
        { "web view script", std::make_exception_ptr(WebViewScriptError(QStringLiteral("no page"))),
            QStringLiteral("no page") },
        { "a2ui", std::make_exception_ptr(VantrelA2UIError(QStringLiteral("A2UI"), 2, QStringLiteral("no host"))),
            QStringLiteral("no host") },
        { "standard exception", std::make_exception_ptr(std::runtime_error("disk full")), QStringLiteral("disk full") },
        { "not an exception", std::make_exception_ptr(42), fallback },
        { "no error", std::exception_ptr(), fallback },
        { "no words of its own", std::make_exception_ptr(Silent()), fallback },
        { "empty what()", std::make_exception_ptr(std::runtime_error("")), fallback },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeError(c.error, fallback), c.expected);
    }
    EXPECT_EQ(describeError(std::make_exception_ptr(42)), QString());
}

TEST(VantrelError, WhatKeepsTheDeveloperTextWhereATypeHasOne)
{
    EXPECT_STREQ(CancelledError().what(), "cancelled");
    EXPECT_STREQ(TalkSpeechError::canceled().what(), "speech canceled");
    EXPECT_STREQ(TalkSpeechError::timedOut(1).what(), "speech timed out");
    EXPECT_STREQ(WebViewScriptError(QStringLiteral("x")).what(), "web view script error");
    EXPECT_STREQ(VantrelA2UIError(QStringLiteral("d"), 1, QStringLiteral("caf\u00e9")).what(), "caf\xc3\xa9");
    protocol::DecodingError decoding;
    decoding.path = QStringLiteral("id");
    decoding.message = QStringLiteral("missing");
    const PayloadDecodingError payload(decoding);
    EXPECT_EQ(QString::fromUtf8(payload.what()), payload.message());
}

TEST(VantrelError, CancellationAndTypedCopies)
{
    EXPECT_TRUE(isCancellation(std::make_exception_ptr(CancelledError())));
    EXPECT_FALSE(isCancellation(std::make_exception_ptr(TalkSpeechError::canceled())));
    EXPECT_FALSE(isCancellation(std::exception_ptr()));

    const auto transport = exceptionAs<GatewayTransportError>(
        std::make_exception_ptr(GatewayTransportError(QStringLiteral("WebSocket"), 1006, QStringLiteral("closed"))));
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->code(), 1006);
    EXPECT_FALSE(exceptionAs<GatewayTransportError>(std::make_exception_ptr(CancelledError())));
    EXPECT_FALSE(exceptionAs<GatewayTransportError>(std::exception_ptr()));

    // The gateway's own describer keeps its word for a cancellation.
    const auto cancelled = std::make_exception_ptr(CancelledError());
    EXPECT_EQ(GatewayErrors::describe(cancelled), QString());
    EXPECT_EQ(GatewayErrors::describe(cancelled, QStringLiteral("x")), QStringLiteral("cancelled"));
}

} // namespace VantrelErrorTests
