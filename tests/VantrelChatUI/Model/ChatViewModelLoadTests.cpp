// Bootstrap, session switch, selection, cloud conversations and attachments.
#include "ChatTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace vantrel::chat;
using namespace vantrel::chat::test;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

VantrelChatModelChoice choice(const char *model, const char *name, const char *provider)
{
    return VantrelChatModelChoice { QString::fromUtf8(model), QString::fromUtf8(name), QString::fromUtf8(provider),
        std::nullopt };
}

} // namespace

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

TEST(ChatViewModelAttachments, SizeLimitTypesAndErrors)
{
    vantrel::test::IsolatedEnvironment env;
    const auto makeFile = [&](const QString &name, qint64 size, const QByteArray &content = {}) {
        QFile file(env.path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        if (size > content.size())
            file.resize(size); // sparse
        return QUrl::fromLocalFile(file.fileName());
    };
    QByteArray png;
    {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    ChatHarness h;
    const QUrl exact = makeFile(QStringLiteral("exact.bin"), 10'000'000);
    const QUrl over = makeFile(QStringLiteral("over.bin"), 10'000'001);
    // Far too large to read in a test's time: refused by its size alone.
    const QUrl huge = makeFile(QStringLiteral("huge.bin"), 64LL * 1024 * 1024 * 1024);
    runVoidTask(h.model->loadAttachments({ exact, over }));
    ASSERT_EQ(h.model->attachments().size(), 1);
    EXPECT_EQ(h.model->attachments()[0].data.size(), 10'000'000);
    EXPECT_EQ(h.model->errorText(), std::optional<QString>(QStringLiteral("Attachment over.bin exceeds 10 MB limit")));
    runVoidTask(h.model->loadAttachments({ huge }));
    EXPECT_EQ(h.model->errorText(), std::optional<QString>(QStringLiteral("Attachment huge.bin exceeds 10 MB limit")));

    ChatHarness t;
    const QUrl noExtension = makeFile(QStringLiteral("README"), 0, "text");
    const QUrl missing = QUrl::fromLocalFile(env.path(QStringLiteral("missing.txt")));
    const QUrl image = makeFile(QStringLiteral("pic.png"), 0, png);
    const QUrl pdf = makeFile(QStringLiteral("doc.pdf"), 0, "%PDF-1.4");
    runVoidTask(t.model->loadAttachments({ noExtension, missing, image, pdf, image }));
    const auto &list = t.model->attachments();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].mimeType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(list[1].mimeType, QStringLiteral("image/png"));
    EXPECT_TRUE(list[1].preview.has_value());
    EXPECT_EQ(list[2].mimeType, QStringLiteral("application/pdf"));
    EXPECT_FALSE(list[2].preview.has_value());
    EXPECT_NE(list[1].id, list[3].id);
    for (const auto &attachment : list)
        EXPECT_EQ(attachment.type, QStringLiteral("file"));
    ASSERT_TRUE(t.model->errorText().has_value());
    EXPECT_TRUE(t.model->errorText()->contains(QStringLiteral("missing.txt")));

    ChatHarness d;
    runVoidTask(d.model->addImageAttachment(
        std::nullopt, png, QStringLiteral("dropped-image.png"), QStringLiteral("image/png")));
    ASSERT_EQ(d.model->attachments().size(), 1);
    EXPECT_TRUE(d.model->attachments()[0].preview.has_value());
    d.model->removeAttachment(d.model->attachments()[0].id);
    EXPECT_TRUE(d.model->attachments().isEmpty());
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
