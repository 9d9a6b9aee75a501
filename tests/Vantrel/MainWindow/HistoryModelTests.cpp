// The history's loads, renames, deletes and pins against the development gateway on
// loopback, the share link's answers, and overlapping loads (with a scripted requester, since
// the order in which a real gateway answers two requests cannot be chosen).
#include "DevGateway.h"
#include "DevGatewayMenuHandlers.h"
#include "DevGatewaySyncHandlers.h"
#include "Vantrel/MainWindow/ConversationShareLink.h"
#include "Vantrel/MainWindow/HistoryListModel.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Async/AsyncPromise.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::HistoryModelTests {
namespace {

using protocol::AnyCodable;

QStringList keys(const QList<chat::VantrelChatSessionEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e.key;
    return out;
}

class HistoryGateway : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.reset(devgateway::DevGateway::start(0, QStringLiteral("history-token"), QString()));
        ASSERT_TRUE(gateway);
        connection = test::loopbackConnection(
            GatewayEndpointConfig { gateway->url(), QStringLiteral("history-token"), std::nullopt });
        devgateway::menu::seedSessions(gateway->state());
        devgateway::sync::seedSync(gateway->state());
    }
    void TearDown() override
    {
        if (connection)
            test::runVoidTask(connection->shutdown());
    }

    HistoryListModel::Dependencies dependencies()
    {
        HistoryListModel::Dependencies deps;
        GatewayConnection *conn = connection.get();
        deps.request = [conn](QString method, std::optional<AnyCodable::Object> params) {
            return conn->request(
                std::move(method), std::move(params), std::optional<double>(HistoryListModel::requestTimeoutMs));
        };
        deps.connectionMode = [this] { return mode; };
        deps.configuredURL = [this] { return url; };
        deps.email = [this] { return email; };
        deps.defaults = defaults;
        return deps;
    }
    int requestsOf(const QString &method) const { return int(gateway->receivedMethods().count(method)); }

    test::IsolatedEnvironment isolated;
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    ConnectionMode mode = ConnectionMode::local;
    std::optional<QUrl> url = QUrl(QStringLiteral("ws://127.0.0.1:18789"));
    std::optional<QString> email = QStringLiteral("alex@example.com");
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
};

TEST_F(HistoryGateway, LocalGatewayListsSessionsNewestFirstThenSyncedOnes)
{
    HistoryListModel model(dependencies());
    ASSERT_TRUE(test::runVoidTask(model.load()));
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(gateway->state()
                  .lastParams[QStringLiteral("sessions.list")]
                  .find(QStringLiteral("includeDerivedTitles"))
                  ->asBool(),
        true);
    EXPECT_EQ(gateway->state().lastParams[QStringLiteral("sync.chats")].find(QStringLiteral("senderEmail"))->asString(),
        QStringLiteral("alex@example.com"));
    const QList<chat::VantrelChatSessionEntry> shown = model.filteredSessions();
    ASSERT_GE(shown.size(), 5);
    // Local sessions by recency, then the synced ones that mirror no local session, in order.
    qsizetype firstCloud = -1;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown[i].key.startsWith(QStringLiteral("cloud:")) && firstCloud < 0)
            firstCloud = i;
    ASSERT_GT(firstCloud, 0);
    for (qsizetype i = 1; i < firstCloud; ++i)
        EXPECT_GE(shown[i - 1].updatedAt.value_or(0), shown[i].updatedAt.value_or(0)) << i;
    EXPECT_EQ(shown.mid(firstCloud).size(), 3); // the chat mirroring the main session is listed once
    EXPECT_EQ(shown[firstCloud].key, QStringLiteral("cloud:c-lisbon"));
    EXPECT_EQ(shown[firstCloud + 1].displayName.value_or(QString()), QStringLiteral("Cloud Chat"));
    // Derived titles carry channel metadata as the gateway sends them.
    const auto family = std::find_if(shown.begin(), shown.end(),
        [](const auto &e) { return e.key == QStringLiteral("agent:main:whatsapp:group:family"); });
    ASSERT_NE(family, shown.end());
    EXPECT_TRUE(family->derivedTitle.value_or(QString()).startsWith(QStringLiteral("[Sun ")));
}

TEST_F(HistoryGateway, RemoteOrOtherHostAsksOnlyForSyncedChats)
{
    for (const auto &[m, u] : { std::pair { ConnectionMode::remote, std::optional<QUrl>() },
             std::pair { ConnectionMode::cloud, std::optional<QUrl>(QUrl(QStringLiteral("wss://gw.vantrel.ai"))) } }) {
        mode = m;
        url = u;
        email = QString();
        const int before = requestsOf(QStringLiteral("sessions.list"));
        HistoryListModel model(dependencies());
        ASSERT_TRUE(test::runVoidTask(model.load()));
        EXPECT_EQ(requestsOf(QStringLiteral("sessions.list")), before);
        EXPECT_TRUE(model.sessions().isEmpty());
        EXPECT_EQ(model.cloudChats().size(), 4);
        // The main session's chat is not mirrored by a listed session now: it is listed too.
        EXPECT_EQ(model.filteredSessions().size(), 4);
        // No address known: no parameters.
        EXPECT_EQ(
            gateway->state().lastParams[QStringLiteral("sync.chats")].find(QStringLiteral("senderEmail")), nullptr);
    }
}

TEST_F(HistoryGateway, FailuresAreQuietAndKeepTheLastSyncedChats)
{
    HistoryListModel model(dependencies());
    ASSERT_TRUE(test::runVoidTask(model.load()));
    ASSERT_FALSE(model.sessions().isEmpty());
    gateway->state().failNext[QStringLiteral("sessions.list")] = 1;
    gateway->state().failNext[QStringLiteral("sync.chats")] = 1;
    ASSERT_TRUE(test::runVoidTask(model.load()));
    EXPECT_TRUE(model.sessions().isEmpty());
    EXPECT_EQ(model.mainSessionKey(), QStringLiteral("agent:main:main"));
    EXPECT_EQ(model.cloudChats().size(), 4);
}

TEST_F(HistoryGateway, RenameSendsTheTrimmedNameAndReloads)
{
    HistoryListModel model(dependencies());
    ASSERT_TRUE(test::runVoidTask(model.load()));
    EXPECT_EQ(
        test::runTask(model.rename(QStringLiteral("group:book-club"), QStringLiteral("   "))), std::optional(false));
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.patch")), 0);
    const int loads = requestsOf(QStringLiteral("sessions.list"));
    EXPECT_EQ(test::runTask(model.rename(QStringLiteral("group:book-club"), QStringLiteral("  Reading circle \n"))),
        std::optional(true));
    const AnyCodable params = gateway->state().lastParams[QStringLiteral("sessions.patch")];
    EXPECT_EQ(params.find(QStringLiteral("displayName"))->asString(), QStringLiteral("Reading circle"));
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.list")), loads + 1);
    const auto renamed = std::find_if(model.sessions().begin(), model.sessions().end(),
        [](const auto &e) { return e.key == QStringLiteral("group:book-club"); });
    ASSERT_NE(renamed, model.sessions().end());
    EXPECT_EQ(renamed->displayName.value_or(QString()), QStringLiteral("Reading circle"));
}

TEST_F(HistoryGateway, DeleteSendsOnlyTheKeyReloadsAndKeepsThePin)
{
    HistoryListModel model(dependencies());
    ASSERT_TRUE(test::runVoidTask(model.load()));
    model.togglePin(QStringLiteral("group:book-club"));
    EXPECT_EQ(test::runTask(model.remove(QStringLiteral("group:book-club"))), std::optional(true));
    const AnyCodable params = gateway->state().lastParams[QStringLiteral("sessions.delete")];
    EXPECT_EQ(params.asObject().size(), 1u);
    EXPECT_FALSE(keys(model.sessions()).contains(QStringLiteral("group:book-club")));
    EXPECT_TRUE(model.isPinned(QStringLiteral("group:book-club")));
    // A refused delete changes nothing and does not reload.
    const int loads = requestsOf(QStringLiteral("sessions.list"));
    EXPECT_EQ(test::runTask(model.remove(QStringLiteral("agent:main:main"))), std::optional(false));
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.list")), loads);
}

TEST_F(HistoryGateway, PinsSurviveANewModelAndIgnoreABrokenStoredValue)
{
    {
        HistoryListModel model(dependencies());
        model.togglePin(QStringLiteral("cloud:c-lisbon"));
        model.togglePin(QStringLiteral("chat-1"));
        model.togglePin(QStringLiteral("chat-1"));
    }
    EXPECT_EQ(
        defaults->stringArray(HistoryListModel::pinnedSessionsKey), QStringList { QStringLiteral("cloud:c-lisbon") });
    HistoryListModel again(dependencies());
    EXPECT_TRUE(again.isPinned(QStringLiteral("cloud:c-lisbon")));
    defaults->set(HistoryListModel::pinnedSessionsKey, AnyCodable(qint64(3)));
    HistoryListModel broken(dependencies());
    EXPECT_TRUE(broken.pins().isEmpty());
}

// Overlapping loads: the answers arrive in the reverse order of the requests.
TEST(HistoryListModelOverlap, OnlyTheNewestLoadsAnswersAreApplied)
{
    test::IsolatedEnvironment isolated;
    QList<std::shared_ptr<AsyncPromise<QByteArray>>> pending;
    QStringList methods;
    HistoryListModel::Dependencies deps;
    deps.request = [&](QString method, std::optional<AnyCodable::Object>) -> QCoro::Task<QByteArray> {
        auto promise = AsyncPromise<QByteArray>::create();
        pending.append(promise);
        methods.append(method);
        return promise->wait();
    };
    deps.connectionMode = [] { return ConnectionMode::local; };
    deps.configuredURL = [] { return std::optional<QUrl>(); };
    deps.email = [] { return std::optional<QString>(); };
    deps.defaults = std::make_shared<UserDefaults>();
    HistoryListModel model(deps);
    model.reload();
    model.reload();
    ASSERT_EQ(methods, (QStringList { QStringLiteral("sessions.list"), QStringLiteral("sessions.list") }));
    EXPECT_TRUE(model.isLoading());
    const auto list = [](const QString &key) {
        return QStringLiteral(R"({"sessions":[{"key":"%1","updatedAt":1}]})").arg(key).toUtf8();
    };
    pending[1]->resolve(list(QStringLiteral("newer")));
    ASSERT_TRUE(test::waitUntil([&] { return methods.size() == 3; }));
    pending[2]->resolve(R"({"chats":[{"id":"new"}]})");
    ASSERT_TRUE(test::waitUntil([&] { return model.cloudChats().size() == 1; }));
    // The older load still runs: the list stays marked as loading until it ends.
    EXPECT_TRUE(model.isLoading());
    // The older answer comes last: it is dropped, and that load asks for nothing more.
    pending[0]->resolve(list(QStringLiteral("older")));
    ASSERT_TRUE(test::waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(methods.size(), 3);
    EXPECT_EQ(keys(model.sessions()), QStringList { QStringLiteral("newer") });
    ASSERT_EQ(model.cloudChats().size(), 1);
    EXPECT_EQ(model.cloudChats()[0].id, QStringLiteral("new"));
}

class ShareLinkGateway : public HistoryGateway
{
protected:
    ConversationShareLink::Dependencies shareDependencies()
    {
        ConversationShareLink::Dependencies deps;
        GatewayConnection *conn = connection.get();
        deps.request = [conn](QString method, std::optional<AnyCodable::Object> params) {
            return conn->request(
                std::move(method), std::move(params), std::optional<double>(ConversationShareLink::requestTimeoutMs));
        };
        deps.copy = [this](const QString &text) { copied.append(text); };
        deps.confirmationMs = 20;
        return deps;
    }
    QStringList copied;
};

TEST_F(ShareLinkGateway, ALinkIsCopiedAndConfirmedBriefly)
{
    ConversationShareLink link(shareDependencies());
    QStringList fallbacks;
    QObject::connect(&link, &ConversationShareLink::fallbackRequested, [&](const QString &t) { fallbacks << t; });
    link.share(QStringLiteral("chat-1765700000000"), QStringLiteral("[User]\nhi"));
    link.share(QStringLiteral("chat-1765700000000"), QStringLiteral("[User]\nhi")); // ignored while sharing
    EXPECT_TRUE(link.isSharing());
    ASSERT_TRUE(test::waitUntil([&] { return !link.isSharing(); }));
    EXPECT_EQ(requestsOf(QStringLiteral("sync.share")), 1);
    EXPECT_EQ(gateway->state().lastParams[QStringLiteral("sync.share")].find(QStringLiteral("sessionKey"))->asString(),
        QStringLiteral("chat-1765700000000"));
    ASSERT_EQ(copied.size(), 1);
    EXPECT_TRUE(copied[0].startsWith(QStringLiteral("https://vantrel.ai/share/")));
    EXPECT_TRUE(link.showShareConfirmation());
    EXPECT_TRUE(fallbacks.isEmpty());
    // The confirmation goes by itself (20 ms here).
    EXPECT_TRUE(test::waitUntil([&] { return !link.showShareConfirmation(); }));
}

TEST_F(ShareLinkGateway, NoLinkDoesNothingAndAFailureOffersTheText)
{
    ConversationShareLink link(shareDependencies());
    QStringList fallbacks;
    QObject::connect(&link, &ConversationShareLink::fallbackRequested, [&](const QString &t) { fallbacks << t; });
    gateway->state().shareAnswer = devgateway::DevGatewayState::ShareAnswer::none;
    link.share(QStringLiteral("agent:main:main"), QStringLiteral("[User]\nhi"));
    ASSERT_TRUE(test::waitUntil([&] { return !link.isSharing(); }));
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_TRUE(fallbacks.isEmpty());
    EXPECT_FALSE(link.showShareConfirmation());

    gateway->state().shareAnswer = devgateway::DevGatewayState::ShareAnswer::failure;
    link.share(QStringLiteral("agent:main:main"), QStringLiteral("[User]\nhi"));
    ASSERT_TRUE(test::waitUntil([&] { return !link.isSharing(); }));
    EXPECT_EQ(fallbacks, QStringList { QStringLiteral("[User]\nhi") });
    // An empty conversation offers nothing.
    link.share(QStringLiteral("agent:main:main"), QString());
    ASSERT_TRUE(test::waitUntil([&] { return !link.isSharing(); }));
    EXPECT_EQ(fallbacks.size(), 1);
    EXPECT_TRUE(copied.isEmpty());
}

TEST(ConversationShareLinkAnswer, DecodesTheLinkOrFails)
{
    using A = ConversationShareLink;
    EXPECT_EQ(A::decodeAnswer(R"({"shareUrl":"https://x/y","other":1})").shareUrl.value_or(QString()),
        QStringLiteral("https://x/y"));
    EXPECT_TRUE(A::decodeAnswer(R"({"shareUrl":null})").decoded);
    EXPECT_FALSE(A::decodeAnswer(R"({"shareUrl":null})").shareUrl.has_value());
    EXPECT_TRUE(A::decodeAnswer(R"({})").decoded);
    EXPECT_FALSE(A::decodeAnswer(R"({"shareUrl":3})").decoded);
    EXPECT_FALSE(A::decodeAnswer(R"([1])").decoded);
    EXPECT_FALSE(A::decodeAnswer("").decoded);
    EXPECT_FALSE(A::decodeAnswer("{broken").decoded);
}

} // namespace
} // namespace vantrel::HistoryModelTests
