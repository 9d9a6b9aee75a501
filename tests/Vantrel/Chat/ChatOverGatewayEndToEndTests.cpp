// A chat surface end to end: the chat view model over the app's transport and connection,
// against the development gateway on loopback.
#include "DevGateway.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using chat::VantrelChatViewModel;
using vantrel::devgateway::DevGateway;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

QString textOf(const chat::VantrelChatMessage &message)
{
    return message.content.isEmpty() ? QString() : message.content.first().text.value_or(QString());
}

} // namespace

TEST(ChatOverGateway, SendStreamsTheReplyAndReloadsTheHistory)
{
    test::IsolatedEnvironment isolated;
    const QString token = QStringLiteral("test-token");
    std::unique_ptr<DevGateway> gateway(DevGateway::start(0, token, QString()));
    ASSERT_TRUE(gateway);
    auto connection = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });

    VantrelChatViewModel::Options options;
    options.readinessRetryDelayMs = 10;
    auto model = std::make_unique<VantrelChatViewModel>(QStringLiteral("main"),
        std::make_shared<MacGatewayChatTransport>(*connection), std::nullopt, std::function<void(const QString &)>(),
        options);
    QStringList streamed;
    QObject::connect(model.get(), &VantrelChatViewModel::streamingAssistantTextChanged, model.get(), [&] {
        if (model->streamingAssistantText())
            streamed << *model->streamingAssistantText();
    });

    ASSERT_TRUE(runVoidTask(model->bootstrap()));
    EXPECT_TRUE(model->healthOK());
    EXPECT_TRUE(model->hasBootstrapped());
    EXPECT_TRUE(model->messages().isEmpty());
    // The model picker and the session defaults load after the bootstrap.
    ASSERT_TRUE(waitUntil([&] {
        return model->modelChoices().size() == 3
            && model->resolvedMainSessionKey() == QStringLiteral("agent:main:main");
    })) << model->modelChoices().size()
        << " " << model->resolvedMainSessionKey().toStdString();
    const int historyLoadsBefore = gateway->receivedMethods().count(QStringLiteral("chat.history"));

    model->setInput(QStringLiteral("hello there"));
    ASSERT_TRUE(runVoidTask(model->performSend()));
    EXPECT_FALSE(model->errorText().has_value()) << model->errorText().value_or(QString()).toStdString();

    // The agent's text and the chat delta stream in; the final ends the run and the history
    // is loaded again with the gateway's transcript.
    ASSERT_TRUE(waitUntil([&] {
        return model->pendingRunCount() == 0 && model->messages().size() == 2
            && gateway->receivedMethods().count(QStringLiteral("chat.history")) > historyLoadsBefore;
    }));
    EXPECT_TRUE(streamed.contains(QStringLiteral("echo: hello there")))
        << streamed.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(model->streamingAssistantText().has_value());
    EXPECT_TRUE(model->pendingToolCalls().isEmpty());
    ASSERT_EQ(model->messages().size(), 2);
    EXPECT_EQ(model->messages()[0].role, QStringLiteral("user"));
    EXPECT_EQ(textOf(model->messages()[0]), QStringLiteral("hello there"));
    EXPECT_EQ(model->messages()[1].role, QStringLiteral("assistant"));
    EXPECT_EQ(textOf(model->messages()[1]), QStringLiteral("echo: hello there"));

    const auto sent = gateway->state().lastParams[QStringLiteral("chat.send")];
    EXPECT_EQ(sent.find(QStringLiteral("sessionKey"))->asString(), QStringLiteral("agent:main:main"));
    EXPECT_EQ(sent.find(QStringLiteral("timeoutMs"))->asInteger(), 30000);

    // The surface going away ends its subscription.
    model.reset();
    EXPECT_TRUE(waitUntil([&] { return connection->subscriberCount() == 0; }));
}
