// The canvas and agent-to-UI records, the JSON-lines reader and the action message pieces.
#include "VantrelKit/NodeCommands/CanvasCommands.h"

#include "../QStringPrinter.h"
#include "VantrelIPC/IpcSchema.h"
#include "VantrelProtocol/Json.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace Qt::StringLiterals;
using vantrel::protocol::AnyCodable;
using vantrel::protocol::decodeJson;
using vantrel::protocol::encodeJson;

namespace {

AnyCodable json(const char *text)
{
    return *protocol::Json::parse(QByteArray(text));
}

struct ErrorCase
{
    const char *text;
    QString domain;
    int code;
    QString message; // empty: not checked
};

} // namespace

TEST(CanvasCommands, placementIsOneTypeWithTheAppsOwn)
{
    static_assert(std::is_same_v<CanvasPlacement, VantrelCanvasPlacement>);
    const auto placement = decodeJson<VantrelCanvasPlacement>(QByteArray(R"({"width":800})"));
    ASSERT_TRUE(placement);
    EXPECT_FALSE(placement->x);
    EXPECT_EQ(*placement->width, 800.0);
    EXPECT_EQ(encodeJson(*placement), QByteArray(R"({"width":800.0})"));
    const auto integral = decodeJson<VantrelCanvasPlacement>(QByteArray(R"({"x":10})"));
    ASSERT_TRUE(integral);
    EXPECT_EQ(*integral->x, 10.0);
}

TEST(CanvasCommands, recordsDecodeAsTheWireHasThem)
{
    const auto present = decodeJson<VantrelCanvasPresentParams>(QByteArray("{}"));
    ASSERT_TRUE(present);
    EXPECT_EQ(encodeJson(*present), QByteArray("{}"));
    EXPECT_FALSE(decodeJson<VantrelCanvasNavigateParams>(QByteArray("{}")));
    EXPECT_FALSE(decodeJson<VantrelCanvasEvalParams>(QByteArray("{}")));
    EXPECT_FALSE(decodeJson<VantrelCanvasPresentParams>(QByteArray(R"({"url":5})")));
    EXPECT_FALSE(decodeJson<VantrelCanvasPresentParams>(QByteArray(R"({"placement":[]})")));
    EXPECT_FALSE(decodeJson<VantrelCanvasSnapshotParams>(QByteArray(R"({"maxWidth":"5"})")));
    EXPECT_FALSE(decodeJson<VantrelCanvasSnapshotParams>(QByteArray(R"({"maxWidth":2.5})")));
    const auto nulls = decodeJson<VantrelCanvasSnapshotParams>(QByteArray(R"({"maxWidth":null,"other":1})"));
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->maxWidth);
    EXPECT_EQ(protocol::rawValue(VantrelCanvasCommand::evalJS), QStringLiteral("canvas.eval"));
    EXPECT_FALSE(protocol::enumFromRaw<VantrelCanvasCommand>(QStringLiteral("canvas.evalJS")));
}

TEST(CanvasCommands, snapshotFormatIsReadTolerantly)
{
    const struct
    {
        const char *format;
        std::optional<VantrelCanvasSnapshotFormat> expected;
        const char *failure;
    } cases[] = {
        { "\" JPG \"", VantrelCanvasSnapshotFormat::jpeg, nullptr },
        { "\"jpg\"", VantrelCanvasSnapshotFormat::jpeg, nullptr },
        { "\"Jpeg\"", VantrelCanvasSnapshotFormat::jpeg, nullptr },
        { "\"jpeg\\n\"", VantrelCanvasSnapshotFormat::jpeg, nullptr },
        { "\"PNG\"", VantrelCanvasSnapshotFormat::png, nullptr },
        { "\"gif\"", std::nullopt, "Invalid snapshot format: gif" },
        { "\" WebP \"", std::nullopt, "Invalid snapshot format: webp" },
    };
    for (const auto &c : cases) {
        protocol::DecodingError error;
        const auto params
            = decodeJson<VantrelCanvasSnapshotParams>(QByteArray(R"({"format":)") + c.format + QByteArray("}"), &error);
        if (c.expected) {
            ASSERT_TRUE(params) << c.format;
            EXPECT_EQ(params->format, c.expected) << c.format;
            EXPECT_EQ(encodeJson(*params),
                QByteArray(R"({"format":")") + protocol::rawValue(*c.expected).toUtf8() + QByteArray("\"}"));
        } else {
            EXPECT_FALSE(params) << c.format;
            EXPECT_TRUE(error.description().contains(QString::fromUtf8(c.failure)))
                << error.description().toStdString();
        }
    }
    EXPECT_FALSE(protocol::enumFromRaw<VantrelCanvasSnapshotFormat>(QStringLiteral("JPG")));
    EXPECT_FALSE(protocol::enumFromRaw<VantrelCanvasSnapshotFormat>(QStringLiteral("jpg")));
}

TEST(CanvasA2UIJSONL, blankTextsGiveNoMessages)
{
    EXPECT_TRUE(VantrelCanvasA2UIJSONL::decodeMessagesFromJSONL(QString()).isEmpty());
    EXPECT_TRUE(VantrelCanvasA2UIJSONL::decodeMessagesFromJSONL(QStringLiteral("\n  \n\t\n")).isEmpty());
}

TEST(CanvasA2UIJSONL, linesKeepTheirNumbers)
{
    const auto lf = VantrelCanvasA2UIJSONL::parse(QStringLiteral("\n\n{\"beginRendering\":{}}\n{\"deleteSurface\":1}"));
    const auto crlf
        = VantrelCanvasA2UIJSONL::parse(QStringLiteral("\r\n\r\n{\"beginRendering\":{}}\r\n{\"deleteSurface\":1}"));
    ASSERT_EQ(lf.size(), 2);
    ASSERT_EQ(crlf.size(), 2);
    EXPECT_EQ(lf[0].lineNumber, 3);
    EXPECT_EQ(lf[1].lineNumber, 4);
    EXPECT_EQ(crlf[0].lineNumber, 3);
    EXPECT_EQ(crlf[1].lineNumber, 4);
    const auto separators = VantrelCanvasA2UIJSONL::parse(QStringLiteral("{}\u2028{}\u0085{}"));
    ASSERT_EQ(separators.size(), 3);
    EXPECT_EQ(separators[2].lineNumber, 3);
}

TEST(CanvasA2UIJSONL, ruleViolationsNameTheLine)
{
    const ErrorCase cases[] = {
        { "[1]", u"A2UI"_s, 1, u"A2UI JSONL line 1: expected a JSON object"_s },
        { "42", u"A2UI"_s, 1, u"A2UI JSONL line 1: expected a JSON object"_s },
        { "\n\n7", u"A2UI"_s, 1, u"A2UI JSONL line 3: expected a JSON object"_s },
        { R"({"createSurface":{},"surfaceUpdate":{}})", u"A2UI"_s, 2,
            u"A2UI JSONL line 1: looks like A2UI v0.9 (`createSurface`).\nCanvas currently supports A2UI v0.8 "
            u"server\u2192client messages\n(`beginRendering`, `surfaceUpdate`, `dataModelUpdate`, `deleteSurface`)."_s },
        { R"({"surfaceUpdate":{},"dataModelUpdate":{}})", u"A2UI"_s, 3,
            u"A2UI JSONL line 1: expected exactly one of beginRendering, dataModelUpdate, deleteSurface, "
            u"surfaceUpdate; found: dataModelUpdate, surfaceUpdate"_s },
        { "{}", u"A2UI"_s, 3,
            u"A2UI JSONL line 1: expected exactly one of beginRendering, dataModelUpdate, deleteSurface, "
            u"surfaceUpdate; found: "_s },
        // The whole text is parsed first: a later syntax error wins over an earlier rule.
        { "{}\n{\"beginRendering\":{}}\n\n{oops", u"JSON"_s, 0, QString() },
    };
    for (const ErrorCase &c : cases) {
        try {
            VantrelCanvasA2UIJSONL::decodeMessagesFromJSONL(QString::fromUtf8(c.text));
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const VantrelA2UIError &e) {
            EXPECT_EQ(e.domain(), c.domain) << c.text;
            EXPECT_EQ(e.code(), c.code) << c.text;
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.message(), c.message) << c.text;
            }
        }
    }
    const auto extra
        = VantrelCanvasA2UIJSONL::decodeMessagesFromJSONL(QStringLiteral(R"({"beginRendering":{},"foo":1})"));
    EXPECT_EQ(extra.size(), 1);
}

TEST(CanvasA2UIJSONL, encodesOneCompactArray)
{
    const QList<AnyCodable> messages { json(R"({"b":1,"a":[true,null]})"), json("\"x\"") };
    EXPECT_EQ(
        VantrelCanvasA2UIJSONL::encodeMessagesJSONArray(messages), QStringLiteral(R"([{"a":[true,null],"b":1},"x"])"));
    EXPECT_EQ(VantrelCanvasA2UIJSONL::encodeMessagesJSONArray({}), QStringLiteral("[]"));
}

TEST(CanvasA2UIAction, tagValuesAreSanitised)
{
    const struct
    {
        QString given;
        QString expected;
    } cases[] = {
        { u"   "_s, u"-"_s },
        { u"hello world"_s, u"hello_world"_s },
        { u"a/b c"_s, u"a_b_c"_s },
        { u"ok:1.0-x_y"_s, u"ok:1.0-x_y"_s },
        { u"caf\u00e9"_s, u"caf_"_s },
        { u"cafe\u0301"_s, u"cafe_"_s },
        { u"\U0001F600"_s, u"_"_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(VantrelCanvasA2UIAction::sanitizeTagValue(c.given), c.expected) << c.given.toStdString();
}

TEST(CanvasA2UIAction, actionNameAndContext)
{
    EXPECT_EQ(VantrelCanvasA2UIAction::extractActionName(json(R"({"name":"  ","action":" go "})").asObject()), u"go"_s);
    EXPECT_FALSE(VantrelCanvasA2UIAction::extractActionName(json(R"({"name":5})").asObject()));
    EXPECT_FALSE(VantrelCanvasA2UIAction::extractActionName({}));
    EXPECT_FALSE(VantrelCanvasA2UIAction::compactJSON(std::nullopt));
    EXPECT_FALSE(VantrelCanvasA2UIAction::compactJSON(json("\"text\"")));
    EXPECT_FALSE(VantrelCanvasA2UIAction::compactJSON(json("3")));
    EXPECT_EQ(VantrelCanvasA2UIAction::compactJSON(json("[]")), u"[]"_s);
    EXPECT_EQ(VantrelCanvasA2UIAction::compactJSON(json(R"({ "a" : 1 })")), u"{\"a\":1}"_s);
}

TEST(CanvasA2UIAction, agentMessage)
{
    VantrelCanvasA2UIAction::AgentMessageContext context;
    context.actionName = u"Submit form"_s;
    context.session = { u"main"_s, u"main"_s };
    context.component = { u"btn-1"_s, u"Lab's Mac"_s, u"abc"_s };
    EXPECT_EQ(VantrelCanvasA2UIAction::formatAgentMessage(context),
        u"CANVAS_A2UI action=Submit_form session=main surface=main component=btn-1 host=Lab_s_Mac instance=abc "
        u"default=update_canvas"_s);
    context.contextJSON = u"[{\"k\": \"a b\"}]"_s;
    EXPECT_EQ(VantrelCanvasA2UIAction::formatAgentMessage(context),
        u"CANVAS_A2UI action=Submit_form session=main surface=main component=btn-1 host=Lab_s_Mac instance=abc "
        u"ctx=[{\"k\": \"a b\"}] default=update_canvas"_s);
    context.contextJSON = QString();
    EXPECT_FALSE(VantrelCanvasA2UIAction::formatAgentMessage(context).contains(u"ctx="_s));
}

TEST(CanvasA2UIAction, statusScript)
{
    EXPECT_EQ(VantrelCanvasA2UIAction::jsDispatchA2UIActionStatus(u"id-1"_s, false, std::nullopt),
        u"(() => {\n  const detail = {\"error\":\"\",\"id\":\"id-1\",\"ok\":false};\n"
        u"  window.dispatchEvent(new CustomEvent('vantrel:a2ui-action-status', { detail }));\n})();"_s);
}
