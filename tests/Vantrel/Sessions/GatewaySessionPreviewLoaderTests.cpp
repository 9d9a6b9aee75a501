// Message previews of the menu's session rows against the development gateway.
#include "Vantrel/Sessions/GatewaySessionPreviewLoader.h"

#include "../StatusItem/DevGatewayFixture.h"

#include <QTimer>

using namespace vantrel;
using Status = SessionMenuPreviewSnapshot::Status;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

QCoro::Task<void> loadAndCount(GatewaySessionPreviewLoader *loader, QString key, int *done)
{
    const CancellationToken token;
    co_await loader->load(key, 10, token);
    ++*done;
}

class GatewayPreviews : public test::DevGatewayFixture
{
protected:
    GatewaySessionPreviewLoader::Options options()
    {
        GatewaySessionPreviewLoader::Options o;
        o.clock = [this] { return clock; };
        return o;
    }
    void seed(const QString &key, const QStringList &texts)
    {
        auto &history = gateway->state().chatHistories[key];
        for (const QString &text : texts)
            history.push_back(protocol::AnyCodable(protocol::AnyCodable::Object {
                { QStringLiteral("role"), QStringLiteral("user") },
                { QStringLiteral("content"),
                    protocol::AnyCodable::Array { protocol::AnyCodable(protocol::AnyCodable::Object {
                        { QStringLiteral("type"), QStringLiteral("text") }, { QStringLiteral("text"), text } }) } } }));
    }
    QDateTime clock = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL, Qt::UTC);
};

TEST_F(GatewayPreviews, OnePrewarmServesEverySubmenuUntilItGrowsStale)
{
    seed(QStringLiteral("a"), { QStringLiteral("first"), QStringLiteral("second") });
    seed(QStringLiteral("b"), { QStringLiteral("only") });
    GatewaySessionPreviewLoader loader(*connection, options());

    runVoidTask(loader.prewarm(
        { QStringLiteral(" a "), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" ") }, 10, {}));
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.preview")), 1);
    EXPECT_EQ(lastParams(QStringLiteral("sessions.preview")).find(QStringLiteral("keys"))->asArray().size(), 2u);

    const auto a = runTask(loader.load(QStringLiteral("a"), 10, {}));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, Status::ready);
    ASSERT_EQ(a->items.size(), 2);
    EXPECT_EQ(a->items.front().text, QStringLiteral("second")); // newest first
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.preview")), 1);

    clock = clock.addSecs(30);
    runTask(loader.load(QStringLiteral("a"), 10, {}));
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.preview")), 2);
}

TEST_F(GatewayPreviews, AMissingSessionIsShownAsSuchAndAFailureKeepsTheLastPreview)
{
    GatewaySessionPreviewLoader loader(*connection, options());
    const auto missing = runTask(loader.load(QStringLiteral("nobody"), 10, {}));
    EXPECT_EQ(missing->status, Status::error);
    EXPECT_EQ(missing->errorText, QStringLiteral("Session missing"));

    seed(QStringLiteral("a"), { QStringLiteral("hello") });
    EXPECT_EQ(runTask(loader.load(QStringLiteral("a"), 10, {}))->status, Status::ready);
    clock = clock.addSecs(60);
    gateway.reset(); // gone: the older preview is served
    const auto kept = runTask(loader.load(QStringLiteral("a"), 10, {}));
    EXPECT_EQ(kept->status, Status::ready);
    EXPECT_EQ(runTask(loader.load(QStringLiteral("b"), 10, {}))->errorText, QStringLiteral("Preview unavailable"));
}

TEST_F(GatewayPreviews, AtMostTwoRequestsAreOutAtOnce)
{
    gateway->setReplyDelay(QStringLiteral("sessions.preview"), 150);
    GatewaySessionPreviewLoader loader(*connection, options());
    int done = 0;
    int most = 0;
    std::vector<QCoro::Task<void>> tasks;
    for (const char *key : { "a", "b", "c" })
        tasks.push_back(loadAndCount(&loader, QString::fromLatin1(key), &done));
    ASSERT_TRUE(waitUntil([&] {
        most = std::max(most, loader.requestsInFlight());
        return done == 3;
    }));
    EXPECT_EQ(most, 2);
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.preview")), 3);
}

TEST_F(GatewayPreviews, ACancelledLoadAnswersLoadingAndCachesNothing)
{
    gateway->setReplyDelay(QStringLiteral("sessions.preview"), 300);
    seed(QStringLiteral("a"), { QStringLiteral("hello") });
    GatewaySessionPreviewLoader loader(*connection, options());
    CancellationToken token;
    QTimer::singleShot(20, connection.get(), [token] { token.cancel(); });
    const auto cancelled = runTask(loader.load(QStringLiteral("a"), 10, token));
    EXPECT_EQ(cancelled->status, Status::loading);
    gateway->setReplyDelay(QStringLiteral("sessions.preview"), 0);
    EXPECT_EQ(runTask(loader.load(QStringLiteral("a"), 10, {}))->status, Status::ready);
}

TEST(PreviewBuilding, EntryItemsKeepTheirPositionsAndStatusesMap)
{
    chat::VantrelSessionPreviewEntry entry { QStringLiteral("s"), QStringLiteral(" OK "),
        { { QStringLiteral("user"), QStringLiteral("hi") }, { QStringLiteral("assistant"), QStringLiteral("  ") },
            { QStringLiteral("Robot"), QStringLiteral("there") } } };
    auto s = GatewaySessionPreviewLoader::snapshot(entry, 10);
    EXPECT_EQ(s.status, Status::ready);
    ASSERT_EQ(s.items.size(), 2);
    EXPECT_EQ(s.items[0].id, QStringLiteral("s-2"));
    EXPECT_EQ(s.items[0].role, QStringLiteral("other"));
    EXPECT_EQ(s.items[1].id, QStringLiteral("s-0"));
    EXPECT_EQ(GatewaySessionPreviewLoader::snapshot(entry, 0).items.size(), 1);

    const struct
    {
        const char *status;
        Status expected;
        const char *text;
    } cases[] = { { "empty", Status::empty, "" }, { "missing", Status::error, "Session missing" },
        { "weird", Status::error, "Preview unavailable" } };
    for (const auto &c : cases) {
        entry.status = QString::fromLatin1(c.status);
        const auto r = GatewaySessionPreviewLoader::snapshot(entry, 10);
        EXPECT_EQ(r.status, c.expected) << c.status;
        EXPECT_EQ(r.errorText, QString::fromLatin1(c.text)) << c.status;
    }
    entry.status = QStringLiteral("ok");
    entry.items = { { QStringLiteral("user"), QStringLiteral(" ") } };
    EXPECT_EQ(GatewaySessionPreviewLoader::snapshot(entry, 10).status, Status::empty);
}

TEST(PreviewBuilding, HistoryTextFallsBackToToolNamesThenMedia)
{
    const auto message = [](const char *json) {
        return *chat::VantrelChatMessage::fromJson(*protocol::Json::parse(QByteArray(json)));
    };
    EXPECT_EQ(
        GatewaySessionPreviewLoader::previewText(message(
            R"({"role":"assistant","content":[{"type":"toolCall","name":"bash"},{"type":"toolCall","name":"read"},{"type":"toolCall","name":"edit"}]})")),
        QStringLiteral("call bash, read +1"));
    EXPECT_EQ(GatewaySessionPreviewLoader::previewText(message(R"({"role":"user","content":[{"type":"Image"}]})")),
        QStringLiteral("[image]"));
    EXPECT_EQ(GatewaySessionPreviewLoader::previewText(message(R"({"role":"user","content":[]})")), std::nullopt);
    EXPECT_EQ(GatewaySessionPreviewLoader::historyLimit(10), 30);
    EXPECT_EQ(GatewaySessionPreviewLoader::historyLimit(6), 20);
    EXPECT_EQ(GatewaySessionPreviewLoader::historyLimit(45), 120);
}

} // namespace

// The menu's preview hides a reply's thinking as the chats do; the user's own text stays as written.
TEST(PreviewBuilding, ThinkingStaysHiddenInReplies)
{
    chat::VantrelSessionPreviewEntry entry { QStringLiteral("s"), QStringLiteral("ok"),
        { { QStringLiteral("user"), QStringLiteral("<think>my words</think> kept") },
            { QStringLiteral("assistant"), QStringLiteral("<think>weighing it</think>\nThe answer is 4.") },
            { QStringLiteral("assistant"), QStringLiteral("<THINK>only thinking") } } };
    const auto s = GatewaySessionPreviewLoader::snapshot(entry, 10);
    ASSERT_EQ(s.items.size(), 2);
    EXPECT_EQ(s.items[0].text, QStringLiteral("The answer is 4."));
    EXPECT_EQ(s.items[1].text, QStringLiteral("<think>my words</think> kept"));

    const auto message = [](const char *json) {
        return *chat::VantrelChatMessage::fromJson(*protocol::Json::parse(QByteArray(json)));
    };
    EXPECT_EQ(GatewaySessionPreviewLoader::previewText(
                  message(R"({"role":"assistant","content":[{"type":"text","text":"<think>hmm</think>Done."}]})")),
        QStringLiteral("Done."));
    EXPECT_EQ(GatewaySessionPreviewLoader::previewText(
                  message(R"({"role":"assistant","content":[{"type":"text","text":"<think>hmm</think>"}]})")),
        std::nullopt);
}
