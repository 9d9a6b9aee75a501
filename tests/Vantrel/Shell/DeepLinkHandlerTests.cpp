#include "Vantrel/Shell/DeepLinkAgentPolicy.h"
#include "Vantrel/Shell/DeepLinkHandler.h"

#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "VantrelKit/Platform/KeychainBackend.h"

#include "LogRecorder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace vantrel;
using vantrel::test::runVoidTask;

namespace {

class RecordingEnvironment : public DeepLinkEnvironment
{
public:
    bool paused = false;
    bool local = false;
    bool answer = true;
    bool sendOk = true;
    QString sendError;
    int activations = 0;
    int sessionKeyAsks = 0;
    QList<QPair<QString, QString>> alerts;
    QList<QPair<QString, QString>> confirmations;
    QList<DeepLinkAgentTurn> turns;

    bool isPaused() override { return paused; }
    bool isLocalMode() override { return local; }
    void activateLocalGateway() override { ++activations; }
    QCoro::Task<QString> mainSessionKey(int timeoutMs) override
    {
        EXPECT_EQ(timeoutMs, 15000);
        ++sessionKeyAsks;
        co_return QStringLiteral("agent:main:main");
    }
    QCoro::Task<std::pair<bool, QString>> sendAgent(DeepLinkAgentTurn turn) override
    {
        turns.append(turn);
        co_return std::pair<bool, QString> { sendOk, sendError };
    }
    // Notices close at once unless the test keeps them open.
    bool keepNoticesOpen = false;
    QList<std::function<void()>> openNotices;
    // While set, a question waits until the test answers it.
    std::shared_ptr<AsyncPromise<bool>> heldAnswer;
    void presentAlert(const QString &title, const QString &message, std::function<void()> closed) override
    {
        alerts.append({ title, message });
        if (keepNoticesOpen)
            openNotices.append(std::move(closed));
        else
            closed();
    }
    QList<QUrl> opened;
    void openExternally(const QUrl &url) override { opened.append(url); }
    QCoro::Task<bool> confirm(QString title, QString message) override
    {
        confirmations.append({ title, message });
        if (const auto held = heldAnswer) {
            const bool given = co_await held->wait();
            co_return given;
        }
        auto copy = answer; // a copy: co_return moves from what it names
        co_return copy;
    }
};

class MemoryKeyStore : public DeepLinkKeyStore
{
public:
    std::optional<QString> stored;
    bool writable = true;
    QCoro::Task<std::optional<QString>> load() override
    {
        // A copy (docs/coroutines.md, rule 1).
        std::optional<QString> copy = stored;
        co_return copy;
    }
    QCoro::Task<bool> save(QString key) override
    {
        if (!writable)
            co_return false;
        stored = key;
        co_return true;
    }
};

struct Fixture
{
    std::shared_ptr<RecordingEnvironment> env = std::make_shared<RecordingEnvironment>();
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    qint64 now = 1'000'000;
    DeepLinkHandler handler { env, keys, [this] { return now; } };

    void open(const QString &message, const QList<QPair<QString, QString>> &extra = {})
    {
        QUrl url(QStringLiteral("vantrel://agent"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("message"), QString::fromLatin1(QUrl::toPercentEncoding(message)));
        for (const auto &[k, v] : extra)
            query.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        url.setQuery(query);
        openUrl(url);
    }
    void openUrl(const QUrl &url) { ASSERT_TRUE(runVoidTask(handler.handle(url))); }
    QString expectedKey() { return test::runTask(handler.expectedKey()).value_or(QString()); }
};

std::optional<QString> keychainKey()
{
    return test::runTask(DeepLinkKeyStore::keychain()->load()).value_or(std::nullopt);
}

} // namespace

TEST(DeepLinkHandler, MessageLengthLimits)
{
    struct Case
    {
        int length;
        bool keyed;
        QString alert; // empty: sent (keyed) or confirmed (unkeyed)
    };
    const std::vector<Case> cases = {
        { 20000, true, {} },
        { 20001, true, QStringLiteral("Deep link too large") },
        { 5000, true, {} },
        { 240, false, {} },
        { 241, false, QStringLiteral("Deep link blocked") },
    };
    for (const auto &c : cases) {
        Fixture f;
        f.keys->stored = DeepLinkHandler::generateRandomKey();
        QList<QPair<QString, QString>> extra;
        if (c.keyed)
            extra.append({ QStringLiteral("key"), *f.keys->stored });
        f.open(QString(c.length, u'x'), extra);
        if (c.alert.isEmpty()) {
            EXPECT_TRUE(f.env->alerts.isEmpty()) << c.length;
            EXPECT_EQ(f.env->confirmations.size(), c.keyed ? 0 : 1) << c.length;
            EXPECT_EQ(f.env->turns.size(), 1) << c.length;
        } else {
            ASSERT_EQ(f.env->alerts.size(), 1) << c.length;
            EXPECT_EQ(f.env->alerts[0].first, c.alert);
            EXPECT_TRUE(f.env->turns.isEmpty());
        }
    }
    Fixture f;
    f.open(QString(241, u'y'));
    EXPECT_EQ(f.env->alerts.value(0).second,
        QStringLiteral("Message is too long to confirm safely (241 chars; max 240 without key)."));
}

TEST(DeepLinkHandler, LengthsCountUserPerceivedCharacters)
{
    // A flag is one character made of two code points (four UTF-16 units).
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    EXPECT_EQ(DeepLinkAgentPolicy::characterCount(flag.repeated(240)), 240);
    Fixture f;
    f.open(flag.repeated(240));
    EXPECT_EQ(f.env->confirmations.size(), 1);
}

TEST(DeepLinkHandler, ConfirmationStepsAreSpacedOneSecond)
{
    Fixture f;
    f.open(QString(300, u'a'));
    f.now += 999;
    f.open(QString(300, u'b'));
    EXPECT_EQ(f.env->alerts.size(), 1); // the second was dropped silently
    f.now += 1;
    f.open(QStringLiteral("short"));
    EXPECT_EQ(f.env->confirmations.size(), 1);
    // Keyed links skip the spacing.
    f.keys->stored = QStringLiteral("k");
    f.open(QStringLiteral("again"), { { QStringLiteral("key"), QStringLiteral("k") } });
    EXPECT_EQ(f.env->turns.size(), 2);

    // The spacing counts from when a question closed: one left open for long is not followed
    // at once by the next.
    f.now += DeepLinkHandler::promptSpacingMs;
    f.env->heldAnswer = AsyncPromise<bool>::create();
    auto asking = f.handler.handle(QUrl(QStringLiteral("vantrel://agent?message=held")));
    ASSERT_TRUE(test::waitUntil([&] { return f.env->confirmations.size() == 2; }));
    f.now += 5000;
    f.env->heldAnswer->resolve(false);
    ASSERT_TRUE(runVoidTask(std::move(asking)));
    f.env->heldAnswer.reset();
    f.open(QStringLiteral("right after"));
    EXPECT_EQ(f.env->confirmations.size(), 2);
    f.now += DeepLinkHandler::promptSpacingMs;
    f.open(QStringLiteral("a second later"));
    EXPECT_EQ(f.env->confirmations.size(), 3);
}

TEST(DeepLinkHandler, ConfirmedLinksNeverDeliverAndKeyedLinksFollowTheirChannel)
{
    Fixture f;
    f.open(QStringLiteral("hi"),
        { { QStringLiteral("deliver"), QStringLiteral("1") }, { QStringLiteral("channel"), QStringLiteral("telegram") },
            { QStringLiteral("to"), QStringLiteral("+100") } });
    ASSERT_EQ(f.env->turns.size(), 1);
    EXPECT_FALSE(f.env->turns[0].deliver);
    EXPECT_FALSE(f.env->turns[0].to);
    EXPECT_EQ(f.env->turns[0].channel, QStringLiteral("last"));
    EXPECT_EQ(f.env->turns[0].sessionKey, QStringLiteral("agent:main:main"));
    EXPECT_EQ(f.env->turns[0].idempotencyKey, f.env->turns[0].idempotencyKey.toUpper());

    const QString key = f.expectedKey();
    f.open(QStringLiteral("hi"),
        { { QStringLiteral("deliver"), QStringLiteral("1") },
            { QStringLiteral("channel"), QStringLiteral(" WebChat ") }, { QStringLiteral("key"), key } });
    ASSERT_EQ(f.env->turns.size(), 2);
    EXPECT_FALSE(f.env->turns[1].deliver);
    EXPECT_EQ(f.env->turns[1].channel, QStringLiteral("webchat"));
    f.open(QStringLiteral("hi"),
        { { QStringLiteral("deliver"), QStringLiteral("1") }, { QStringLiteral("channel"), QStringLiteral("Telegram") },
            { QStringLiteral("to"), QStringLiteral("  +100 ") },
            { QStringLiteral("sessionKey"), QStringLiteral("  s1 ") }, { QStringLiteral("key"), key } });
    EXPECT_TRUE(f.env->turns[2].deliver);
    EXPECT_EQ(f.env->turns[2].to, QStringLiteral("+100"));
    EXPECT_EQ(f.env->turns[2].sessionKey, QStringLiteral("s1"));
    EXPECT_EQ(f.env->confirmations.size(), 1);
}

TEST(DeepLinkHandler, KeysMustMatchExactly)
{
    Fixture f;
    const QString key = f.expectedKey();
    EXPECT_EQ(key.size(), 43);
    EXPECT_FALSE(key.contains(u'+') || key.contains(u'/') || key.contains(u'='));
    for (const QString &wrong : { key.toUpper(), key + QStringLiteral(" "), key.left(42), QString() }) {
        EXPECT_FALSE(DeepLinkHandler::keysMatch(wrong, key)) << wrong.toStdString();
    }
    EXPECT_TRUE(DeepLinkHandler::keysMatch(key, key));
    EXPECT_TRUE(
        DeepLinkHandler::keysMatch(DeepLinkHandler::canvasUnattendedKey(), DeepLinkHandler::canvasUnattendedKey()));
    f.open(QStringLiteral("hi"), { { QStringLiteral("key"), key.toLower() } });
    EXPECT_EQ(f.env->confirmations.size(), 1);
    f.now += 5000;
    f.open(QStringLiteral("hi"), { { QStringLiteral("key"), DeepLinkHandler::canvasUnattendedKey() } });
    EXPECT_EQ(f.env->confirmations.size(), 1);
    EXPECT_EQ(f.env->turns.size(), 2);
}

TEST(DeepLinkHandler, FirstAgentLinkCreatesTheKeyInTheKeychain)
{
    vantrel::test::IsolatedEnvironment isolated;
    auto backend = std::make_shared<InMemoryKeychainBackend>();
    KeychainBackend::setShared(backend);
    auto env = std::make_shared<RecordingEnvironment>();
    DeepLinkHandler handler(env, DeepLinkKeyStore::keychain());
    ASSERT_FALSE(keychainKey());
    ASSERT_TRUE(runVoidTask(handler.handle(QUrl(QStringLiteral("vantrel://agent?message=hello")))));
    const auto stored = keychainKey();
    ASSERT_TRUE(stored);
    EXPECT_EQ(test::runTask(handler.expectedKey()), *stored);
    // The settings file never sees it.
    EXPECT_FALSE(QFile::exists(isolated.path(QStringLiteral("config/Vantrel/com.zelcor.vantrel.ini"))));
}

// Two links arriving while the keyring waits for the user share one key instead of each
// making and storing its own.
TEST(DeepLinkHandler, LinksWaitingForTheKeyringShareOneKey)
{
    auto backend = std::make_shared<InMemoryKeychainBackend>();
    KeychainBackend::setShared(backend);
    DeepLinkHandler handler(std::make_shared<RecordingEnvironment>(), DeepLinkKeyStore::keychain());
    backend->holdAnswers();
    QStringList keys;
    auto ask = [&]() -> QCoro::Task<void> {
        const QString key = co_await handler.expectedKey();
        keys.append(key);
    };
    auto first = ask();
    auto second = ask();
    auto third = ask();
    EXPECT_TRUE(keys.isEmpty());
    backend->releaseAnswers();
    ASSERT_TRUE(test::waitUntil([&] { return keys.size() == 3; }));
    EXPECT_FALSE(keys[0].isEmpty());
    EXPECT_EQ(keys[1], keys[0]);
    EXPECT_EQ(keys[2], keys[0]);
    EXPECT_EQ(keychainKey(), keys[0]);
    // Later links read the key the handler keeps, as often as they come.
    EXPECT_EQ(test::runTask(handler.expectedKey()), keys[0]);
    EXPECT_EQ(test::runTask(handler.expectedKey()), keys[0]);
    KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
}

TEST(DeepLinkHandler, WithoutAKeyringTheKeyLastsForTheSession)
{
    Fixture f;
    f.keys->writable = false;
    const QString first = f.expectedKey();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(f.expectedKey(), first);
    EXPECT_EQ(f.expectedKey(), first);
    EXPECT_FALSE(f.keys->stored);
}

TEST(DeepLinkHandler, PausedGatewayAndUnknownLinks)
{
    Fixture f;
    f.env->paused = true;
    f.openUrl(QUrl(QStringLiteral("vantrel://agent?message=hi")));
    f.now += DeepLinkHandler::promptSpacingMs; // notices come at most one a second
    f.openUrl(QUrl(QStringLiteral("vantrel://gateway?host=example.com&port=443&tls=1")));
    ASSERT_EQ(f.env->alerts.size(), 2);
    EXPECT_EQ(f.env->alerts[1],
        qMakePair(QStringLiteral("Vantrel is paused"), QStringLiteral("Unpause Vantrel to run agent actions.")));
    f.env->paused = false;
    f.env->alerts.clear();
    // Links that ask for nothing this app does are told, one notice each.
    f.now += DeepLinkHandler::promptSpacingMs;
    f.openUrl(QUrl(QStringLiteral("vantrel://gateway?host=example.com&port=443&tls=1")));
    f.now += DeepLinkHandler::promptSpacingMs;
    f.openUrl(QUrl(QStringLiteral("https://example.com/")));
    f.now += DeepLinkHandler::promptSpacingMs;
    f.openUrl(QUrl(QStringLiteral("vantrel://agent")));
    ASSERT_EQ(f.env->alerts.size(), 3);
    EXPECT_EQ(f.env->alerts[1],
        qMakePair(QStringLiteral("Link not opened"),
            QStringLiteral("This link is not one Vantrel can open:\n\nhttps://example.com/")));
    EXPECT_TRUE(f.env->turns.isEmpty());
    EXPECT_TRUE(f.env->confirmations.isEmpty());
}

TEST(DeepLinkHandler, LinksThatCannotBeReadAreToldOnceAndNothingRuns)
{
    const QString huge = QStringLiteral("vantrel://agent?message=") + QString(DeepLinkHandler::maxLinkChars, u'a');
    const struct
    {
        const char *what;
        QString link;
        QString shownStart;
    } cases[] = {
        { "no authority", QStringLiteral("vantrel:agent?message=hi"), QStringLiteral("vantrel:agent?message=hi") },
        { "empty route", QStringLiteral("vantrel:///agent?message=hi"), QStringLiteral("vantrel:///agent") },
        { "space in the route", QStringLiteral("vantrel://ag ent?message=hi"), QStringLiteral("vantrel://ag ent") },
        { "open bracket", QStringLiteral("vantrel://[agent?message=hi"), QStringLiteral("vantrel://[agent") },
        { "bad escape", QStringLiteral("vantrel://agent?message=%zz"), QStringLiteral("vantrel://agent?message=%zz") },
        { "cut escape", QStringLiteral("vantrel://agent?message=hi%"), QStringLiteral("vantrel://agent?message=hi%") },
        { "unknown action", QStringLiteral("vantrel://launch?app=x"), QStringLiteral("vantrel://launch?app=x") },
        { "no message", QStringLiteral("vantrel://agent?sessionKey=main"), QStringLiteral("vantrel://agent?") },
        { "line break", QStringLiteral("vantrel://agent\n?message=hi"), QStringLiteral("vantrel://agent\uFFFD") },
        { "oversize", huge, QStringLiteral("vantrel://agent?message=aaa") },
    };
    auto *recorder = test::LogRecorder::instance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (recorder)
            recorder->clear();
        ASSERT_TRUE(runVoidTask(f.handler.handleText(c.link)));
        ASSERT_EQ(f.env->alerts.size(), 1);
        EXPECT_EQ(f.env->alerts[0].first, QStringLiteral("Link not opened"));
        const QString shown = f.env->alerts[0].second.section(QStringLiteral("\n\n"), 1);
        EXPECT_TRUE(shown.startsWith(c.shownStart)) << shown.toStdString();
        // The notice never carries the whole of a long link.
        EXPECT_LE(shown.size(), 161);
        EXPECT_TRUE(f.env->turns.isEmpty());
        EXPECT_TRUE(f.env->confirmations.isEmpty());
        EXPECT_FALSE(f.keys->stored);
        if (recorder) {
            const QStringList lines = recorder->lines(QStringLiteral("ai.vantrel::DeepLink"));
            ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("warning: link not opened: "))) << lines[0].toStdString();
            // Never the message or a key in the log.
            EXPECT_FALSE(lines[0].contains(QStringLiteral("message=")));
        }
    }
    Fixture f;
    ASSERT_TRUE(runVoidTask(f.handler.handleText(huge)));
    EXPECT_TRUE(f.env->alerts[0].second.startsWith(QStringLiteral("This link is too long for Vantrel to read:")));
    // A readable link goes on as before (a second after the notice closed).
    f.env->alerts.clear();
    f.now += DeepLinkHandler::promptSpacingMs;
    ASSERT_TRUE(runVoidTask(f.handler.handleText(QStringLiteral("vantrel://agent?message=hi"))));
    EXPECT_TRUE(f.env->alerts.isEmpty());
    EXPECT_EQ(f.env->turns.size(), 1);
}

TEST(DeepLinkHandler, DialogShowsTheMessageAndACutUrl)
{
    Fixture f;
    f.open(QStringLiteral("  hello  "), { { QStringLiteral("pad"), QString(800, u'p') } });
    ASSERT_EQ(f.env->confirmations.size(), 1);
    EXPECT_EQ(f.env->confirmations[0].first, QStringLiteral("Run Vantrel agent?"));
    const QString text = f.env->confirmations[0].second;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Run the agent with this message?\n\nhello\n\nURL:\n")));
    EXPECT_TRUE(text.endsWith(QChar(0x2026)));
    EXPECT_EQ(text.section(QStringLiteral("URL:\n"), 1).size(), 501);
}

TEST(DeepLinkHandler, CancelledOrFailedRequests)
{
    Fixture f;
    f.env->answer = false;
    f.open(QStringLiteral("hi"));
    EXPECT_TRUE(f.env->turns.isEmpty());
    EXPECT_TRUE(f.env->alerts.isEmpty());
    f.env->answer = true;
    f.env->sendOk = false;
    f.env->local = true;
    f.now += 2000;
    f.open(QStringLiteral("hi"));
    EXPECT_EQ(f.env->activations, 1);
    ASSERT_EQ(f.env->alerts.size(), 1);
    EXPECT_EQ(
        f.env->alerts[0], qMakePair(QStringLiteral("Agent request failed"), QStringLiteral("agent request failed")));
}

// Links handed over together (second starts, clicks on a canvas page) are handled one after
// another: one that waits for the user holds back the rest, and no more than a bounded number
// wait behind it; the rest are dropped (logged).
TEST(DeepLinkHandler, LinksAreHandledOneAfterAnother)
{
    Fixture f;
    const QString key = f.expectedKey();
    f.env->heldAnswer = AsyncPromise<bool>::create();
    std::vector<QCoro::Task<void>> links;
    links.push_back(f.handler.handle(QUrl(QStringLiteral("vantrel://agent?message=first"))));
    const int keyed = DeepLinkHandler::maxWaitingLinks + 5;
    for (int i = 0; i < keyed; ++i) {
        QUrl url(QStringLiteral("vantrel://agent"));
        url.setQuery(QStringLiteral("message=keyed%1&key=%2").arg(i).arg(key));
        links.push_back(f.handler.handle(url));
    }
    ASSERT_TRUE(test::waitUntil([&] { return f.env->confirmations.size() == 1; }));
    QCoreApplication::processEvents();
    // Keyed links need nobody, yet they wait for the question before them.
    EXPECT_TRUE(f.env->turns.isEmpty());

    f.env->heldAnswer->resolve(true);
    ASSERT_TRUE(test::waitUntil([&] { return f.env->turns.size() == 1 + DeepLinkHandler::maxWaitingLinks; }));
    EXPECT_EQ(f.env->turns.first().message, QStringLiteral("first"));
    EXPECT_EQ(f.env->turns.last().message, QStringLiteral("keyed%1").arg(DeepLinkHandler::maxWaitingLinks - 1));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(f.env->turns.size(), 1 + DeepLinkHandler::maxWaitingLinks);
    EXPECT_EQ(f.env->confirmations.size(), 1);
}

// Notices, Run questions and a canvas page's mail links pass one gate: while one is open the
// links behind it wait, none of them opens another, and the next opens a second after the one
// before it closed at the earliest; what comes sooner is logged. A link's own notice after its
// question (its run failed) is not held back.
TEST(DeepLinkHandler, LinkPromptsPassOneGate)
{
    Fixture f;
    f.env->keepNoticesOpen = true;
    f.env->sendOk = false;
    f.keys->stored = QStringLiteral("k");
    const QUrl keyed(QStringLiteral("vantrel://agent?message=keyed&key=k"));
    const QUrl unkeyed(QStringLiteral("vantrel://agent?message=unkeyed"));
    const QUrl mail(QStringLiteral("mailto:someone@example.com?body=hello"));
    auto *recorder = test::LogRecorder::instance();
    if (recorder)
        recorder->clear();
    std::vector<QCoro::Task<void>> links;
    links.push_back(f.handler.handleText(QStringLiteral("vantrel://ag ent")));
    ASSERT_EQ(f.env->alerts.size(), 1);
    // Open: the links handed over meanwhile wait for it, however long it stays.
    links.push_back(f.handler.handle(unkeyed));
    links.push_back(f.handler.openExternally(mail));
    links.push_back(f.handler.handle(keyed));
    f.now += 60'000;
    QCoreApplication::processEvents();
    EXPECT_EQ(f.env->alerts.size(), 1);
    EXPECT_TRUE(f.env->confirmations.isEmpty());
    EXPECT_TRUE(f.env->opened.isEmpty());
    EXPECT_TRUE(f.env->turns.isEmpty());

    // Closed: they go on at once, within the second after it, so none of them opens anything;
    // the keyed link needs nobody and runs (its failure is not shown either).
    f.env->openNotices.takeFirst()();
    ASSERT_TRUE(test::waitUntil([&] { return f.env->turns.size() == 1; }));
    for (auto &link : links)
        ASSERT_TRUE(runVoidTask(std::move(link)));
    links.clear();
    EXPECT_EQ(f.env->alerts.size(), 1);
    EXPECT_TRUE(f.env->confirmations.isEmpty());
    EXPECT_TRUE(f.env->opened.isEmpty());

    // A mail link a second after the close is handed to the system; it counts as a prompt.
    f.now += DeepLinkHandler::promptSpacingMs - 1;
    ASSERT_TRUE(runVoidTask(f.handler.openExternally(mail)));
    EXPECT_TRUE(f.env->opened.isEmpty());
    f.now += 1;
    ASSERT_TRUE(runVoidTask(f.handler.openExternally(mail)));
    EXPECT_EQ(f.env->opened, QList<QUrl> { mail });
    f.open(QStringLiteral("too soon"));
    EXPECT_TRUE(f.env->confirmations.isEmpty());

    // A question open: a notice that comes meanwhile waits, and after the answer it is within
    // the second; a second later, one shows. The run the user confirmed fails: that notice
    // follows its own question at once.
    f.now += DeepLinkHandler::promptSpacingMs;
    f.env->heldAnswer = AsyncPromise<bool>::create();
    links.push_back(f.handler.handle(unkeyed));
    ASSERT_TRUE(test::waitUntil([&] { return f.env->confirmations.size() == 1; }));
    links.push_back(f.handler.handleText(QStringLiteral("vantrel://launch")));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.env->alerts.size(), 1);
    f.env->heldAnswer->resolve(true);
    ASSERT_TRUE(test::waitUntil([&] { return f.env->alerts.size() == 2; }));
    EXPECT_EQ(f.env->alerts[1].first, QStringLiteral("Agent request failed"));
    f.env->openNotices.takeFirst()();
    for (auto &link : links)
        ASSERT_TRUE(runVoidTask(std::move(link)));
    EXPECT_EQ(f.env->alerts.size(), 2);
    f.now += DeepLinkHandler::promptSpacingMs;
    f.env->keepNoticesOpen = false;
    ASSERT_TRUE(runVoidTask(f.handler.handleText(QStringLiteral("vantrel://launch"))));
    EXPECT_EQ(f.env->alerts.size(), 3);
    if (recorder) {
        const QStringList lines = recorder->lines(QStringLiteral("ai.vantrel::DeepLink"));
        EXPECT_EQ(lines.filter(QStringLiteral("link notice not shown, another prompt was shown just now: ")).size(), 2)
            << lines.join(u'\n').toStdString();
        const QStringList handedOver
            = lines.filter(QStringLiteral("link not handed to the system, another prompt was shown just now: "));
        EXPECT_EQ(handedOver.size(), 2);
        // Of a mail link only its scheme.
        for (const QString &line : handedOver)
            EXPECT_FALSE(line.contains(QStringLiteral("someone"))) << line.toStdString();
    }
}
