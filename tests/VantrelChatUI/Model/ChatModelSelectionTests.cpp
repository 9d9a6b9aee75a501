// The session list, model and thinking choices of a chat view model.
#include "ChatTestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel::chat;
using namespace vantrel::chat::test;
using vantrel::test::waitUntil;

TEST(ChatViewModelSelection, ModelPatchRollbackAndLatestWins)
{
    ChatHarness h;
    h.bootstrap();
    // A transport without model patches: the selection goes back and the text shows.
    h.model->selectModel(QStringLiteral("p/m1"));
    ASSERT_TRUE(waitUntil([&] { return h.model->errorText().has_value(); }));
    EXPECT_EQ(h.model->errorText(),
        std::optional<QString>(QStringLiteral("sessions.patch(model) not supported by this transport")));
    EXPECT_EQ(h.model->modelSelectionID(), QStringLiteral("__default__"));

    // A then B before A answers, A failing: B decides, no error.
    ChatSignalGate gateA, gateB;
    h.transport->onSetModel = [&](QString, std::optional<QString> model) {
        if (model == std::optional<QString>(QStringLiteral("a")))
            return failAfter<void>(&gateA, QStringLiteral("A failed"));
        return afterVoid(&gateB);
    };
    h.model->setErrorText(std::nullopt);
    h.model->selectModel(QStringLiteral("a"));
    h.model->selectModel(QStringLiteral("b"));
    // A send waits for the session's patches.
    h.model->setInput(QStringLiteral("after patch"));
    h.model->send();
    EXPECT_TRUE(h.transport->sends.isEmpty());
    gateA.open();
    EXPECT_TRUE(h.transport->sends.isEmpty());
    gateB.open();
    ASSERT_TRUE(waitUntil([&] { return h.transport->sends.size() == 1; }));
    EXPECT_FALSE(h.model->errorText());
    EXPECT_EQ(h.model->modelSelectionID(), QStringLiteral("b"));

    // Selecting the current id sends nothing; a blank id means the default model.
    const auto patches = h.transport->modelPatches.size();
    h.model->selectModel(QStringLiteral(" b "));
    EXPECT_EQ(h.transport->modelPatches.size(), patches);
    h.model->selectModel(QStringLiteral("  "));
    ASSERT_TRUE(waitUntil([&] { return h.transport->modelPatches.size() == patches + 1; }));
    EXPECT_EQ(h.transport->modelPatches.last().second, std::nullopt);
}

TEST(ChatViewModelSelection, ThinkingLevelEndsOnLatestChoice)
{
    QStringList told;
    auto transport = std::make_shared<FakeChatTransport>();
    VantrelChatViewModel model(
        QStringLiteral("main"), transport, std::nullopt, [&](const QString &level) { told.append(level); });
    ChatSignalGate high, low;
    transport->onSetThinking = [&](QString, QString level) {
        return afterVoid(level == QStringLiteral("high") ? &high : (level == QStringLiteral("low") ? &low : nullptr));
    };
    model.selectThinkingLevel(QStringLiteral(" HIGH "));
    model.selectThinkingLevel(QStringLiteral("low"));
    low.open();
    high.open();
    ASSERT_TRUE(waitUntil([&] { return transport->thinkingPatches.size() == 3; }));
    EXPECT_EQ(transport->thinkingPatches,
        (QStringList { QStringLiteral("high"), QStringLiteral("low"), QStringLiteral("low") }));
    EXPECT_EQ(told, (QStringList { QStringLiteral("high"), QStringLiteral("low") }));
    model.selectThinkingLevel(QStringLiteral("bogus"));
    EXPECT_EQ(model.thinkingLevel(), QStringLiteral("off"));
    model.selectThinkingLevel(QStringLiteral("off"));
    EXPECT_EQ(transport->thinkingPatches.size(), 4);
}

TEST(ChatViewModelSelection, SelectionIdsFromSessionEntries)
{
    ChatHarness h;
    h.transport->onListModels = [] {
        return after(nullptr,
            QList<VantrelChatModelChoice> {
                choice("m", "Padded", " p "), choice("x", "X1", "a"), choice("x", "X2", "b") });
    };
    struct Case
    {
        std::optional<QString> model, provider;
        QString expected;
    };
    const Case cases[] = {
        { QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("p/m") },
        { QStringLiteral("p/m"), QStringLiteral("p"), QStringLiteral("p/m") },
        { QStringLiteral("x"), std::nullopt, QStringLiteral("x") }, // two choices share the id
        { QStringLiteral("a/x"), std::nullopt, QStringLiteral("a/x") },
        { std::nullopt, std::nullopt, QStringLiteral("p/m") }, // first choice
    };
    for (const Case &c : cases) {
        h.transport->onListSessions = [c](std::optional<int>) {
            VantrelChatSessionsListResponse response;
            VantrelChatSessionEntry entry;
            entry.key = QStringLiteral("main");
            entry.model = c.model;
            entry.modelProvider = c.provider;
            response.sessions = { entry };
            return after(nullptr, response);
        };
        h.bootstrap();
        EXPECT_EQ(h.model->modelSelectionID(), c.expected) << c.model.value_or(QStringLiteral("-")).toStdString();
    }
    EXPECT_EQ(h.model->modelLabel(QStringLiteral("p/m")), QStringLiteral("Padded"));
    EXPECT_EQ(h.model->modelLabel(QStringLiteral("unknown")), QStringLiteral("unknown"));
}

TEST(ChatViewModelSelection, FailedPatchReleasesWaitingSend)
{
    ChatHarness h;
    h.bootstrap();
    ChatSignalGate gate;
    h.transport->onSetModel
        = [&](QString, std::optional<QString>) { return failAfter<void>(&gate, QStringLiteral("model refused")); };
    h.model->selectModel(QStringLiteral("p/m"));
    EXPECT_EQ(h.model->modelSelectionID(), QStringLiteral("p/m"));
    h.model->setInput(QStringLiteral("waits"));
    h.model->send();
    EXPECT_TRUE(h.transport->sends.isEmpty());
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return h.transport->sends.size() == 1; }));
    EXPECT_EQ(h.model->modelSelectionID(), QStringLiteral("__default__"));
    EXPECT_EQ(h.model->errorText(), std::optional<QString>(QStringLiteral("model refused")));
}
