// Bootstrap, session switch and cloud conversations.
#include "ChatTestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel::chat;
using namespace vantrel::chat::test;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

TEST(ChatViewModelLoad, BootstrapLoadsEverythingOnce)
{
    ChatHarness h;
    h.transport->onHistory = [](QString key) {
        return after<VantrelChatHistoryPayload>(nullptr,
            history(key,
                { R"({"role":"user","content":"[Telegram Ann 2024-01-01 10:00] hi","timestamp":1})",
                    R"({"content":"no role"})", R"("not an object")",
                    R"({"role":"assistant","content":"[Telegram x] kept","timestamp":2})" },
                QStringLiteral("sid")));
    };
    h.transport->onListModels = [] {
        return after(nullptr, QList<VantrelChatModelChoice> { choice("m1", "Model One", "p"), choice("m2", "", "") });
    };
    h.transport->onListSessions = [](std::optional<int> limit) {
        EXPECT_EQ(limit, std::optional<int>(50));
        VantrelChatSessionsListResponse response;
        VantrelChatSessionEntry entry;
        entry.key = QStringLiteral("main");
        entry.model = QStringLiteral("m2");
        response.sessions = { entry };
        return after(nullptr, response);
    };
    h.model->load();
    ASSERT_TRUE(waitUntil([&] { return h.model->hasBootstrapped() && !h.model->isLoading(); }));
    ASSERT_EQ(h.model->messages().size(), 2);
    EXPECT_EQ(h.model->messages()[0].content[0].text, std::optional<QString>(QStringLiteral("hi")));
    EXPECT_EQ(h.model->messages()[1].content[0].text, std::optional<QString>(QStringLiteral("[Telegram x] kept")));
    EXPECT_TRUE(h.model->healthOK());
    EXPECT_EQ(h.model->modelSelectionID(), QStringLiteral("m2"));
    EXPECT_EQ(h.model->defaultModelLabel(), QStringLiteral("Model One"));
    EXPECT_EQ(h.transport->calls.first(), QStringLiteral("history:main"));

    const int histories = h.transport->callCount(QStringLiteral("history"));
    h.model->load();
    EXPECT_EQ(h.transport->callCount(QStringLiteral("history")), histories);
    h.model->refresh();
    EXPECT_EQ(h.transport->callCount(QStringLiteral("history")), histories + 1);
}

TEST(ChatViewModelLoad, OnlyTheLatestBootstrapWins)
{
    ChatHarness h;
    ChatSignalGate first, second;
    int n = 0;
    h.transport->onHistory = [&](QString key) {
        ++n;
        if (n == 1)
            return after<VantrelChatHistoryPayload>(&first, history(key, { R"({"role":"user","content":"old"})" }));
        return after<VantrelChatHistoryPayload>(&second, history(key, { R"({"role":"user","content":"new"})" }));
    };
    h.model->refresh();
    h.model->refresh();
    second.open();
    EXPECT_TRUE(h.model->isLoading() || h.model->hasBootstrapped());
    first.open();
    ASSERT_TRUE(waitUntil([&] { return !h.model->isLoading(); }));
    ASSERT_EQ(h.model->messages().size(), 1);
    EXPECT_EQ(h.model->messages()[0].content[0].text, std::optional<QString>(QStringLiteral("new")));
}

TEST(ChatViewModelLoad, HistoryFailureAndSessionSwitch)
{
    ChatHarness h;
    h.transport->onHistory
        = [](QString) { return failAfter<VantrelChatHistoryPayload>(nullptr, QStringLiteral("down")); };
    h.bootstrap();
    EXPECT_TRUE(h.model->messages().isEmpty());
    EXPECT_FALSE(h.model->errorText());
    EXPECT_TRUE(h.model->hasBootstrapped());

    runVoidTask(h.model->performSwitchSession(QStringLiteral(" main ")));
    EXPECT_EQ(h.transport->callCount(QStringLiteral("history")), 1);
    h.transport->onHistory = nullptr;
    runVoidTask(h.model->performSwitchSession(QStringLiteral("other")));
    EXPECT_EQ(h.model->sessionKey(), QStringLiteral("other"));
    EXPECT_EQ(h.model->modelSelectionID(), QStringLiteral("__default__"));
    EXPECT_EQ(h.transport->calls.filter(QStringLiteral("history:")).last(), QStringLiteral("history:other"));
}

TEST(ChatViewModelLoad, CloudConversationLatestWins)
{
    ChatHarness h;
    ChatSignalGate gateA, gateB;
    h.transport->onRequest = [&](QString, AnyCodable::Object params) {
        const QString id = params[QStringLiteral("chatId")].asString();
        if (id == QStringLiteral("A"))
            return failAfter<QByteArray>(&gateA, QStringLiteral("boom"));
        return after(QPointer<ChatSignalGate>(&gateB),
            QByteArray(
                R"({"messages":[{"role":"user","content":"b1","createdAt":5},{"role":"assistant","content":"b2"}]})"));
    };
    h.model->setInput(QStringLiteral("draft"));
    h.model->loadCloudChat(QStringLiteral("A"));
    EXPECT_TRUE(h.model->input().isEmpty());
    h.model->loadCloudChat(QStringLiteral("B"));
    gateB.open();
    gateA.open();
    ASSERT_TRUE(waitUntil([&] { return h.model->messages().size() == 2; }));
    EXPECT_FALSE(h.model->errorText());
    EXPECT_EQ(h.model->messages()[0].timestamp, std::optional<double>(5));
    EXPECT_EQ(h.model->messages()[1].timestamp, std::optional<double>(double(h.clock)));

    ChatHarness plain;
    plain.model->loadCloudChat(QStringLiteral("x"));
    ASSERT_TRUE(waitUntil([&] { return plain.model->errorText().has_value(); }));
    EXPECT_EQ(plain.model->errorText(), std::optional<QString>(QStringLiteral("Could not load cloud conversation")));
}
