#include "Vantrel/MainWindow/HistoryListModel.h"

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "Vantrel/MainWindow/VantrelHistoryTitles.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelProtocol/Json.h"

#include "VantrelKit/Async/Detached.h"
#include <QPointer>

namespace vantrel {

using protocol::AnyCodable;

HistoryListModel::HistoryListModel(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.request)
        m_deps.request = [](QString method, std::optional<AnyCodable::Object> params) -> QCoro::Task<QByteArray> {
            return GatewayConnection::shared().request(
                std::move(method), std::move(params), std::optional<double>(requestTimeoutMs));
        };
    if (!m_deps.connectionMode)
        m_deps.connectionMode = [] { return CommandResolver::connectionSettings(ToolContext::current()).mode; };
    if (!m_deps.configuredURL)
        m_deps.configuredURL = []() -> std::optional<QUrl> {
            if (GatewayConnection *connection = SharedInstance<GatewayConnection>::current())
                return connection->configuredURL();
            return std::nullopt;
        };
    if (!m_deps.email)
        m_deps.email = []() -> std::optional<QString> {
            if (AuthStore *auth = SharedInstance<AuthStore>::current())
                return auth->email();
            return std::nullopt;
        };
    if (!m_deps.defaults)
        m_deps.defaults = UserDefaults::standard();
    // A value that is not a list of texts gives no pins.
    const QStringList stored = m_deps.defaults->stringArray(pinnedSessionsKey).value_or(QStringList());
    m_pins = QSet<QString>(stored.begin(), stored.end());
}

HistoryListModel::~HistoryListModel() = default;

void HistoryListModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT changed();
}

QList<HistoryListModel::Entry> HistoryListModel::filteredSessions() const
{
    return HistorySessionList::filtered(m_sessions, m_cloudOnly, m_searchText, m_pins);
}

QList<qsizetype> HistoryListModel::filteredPositions() const
{
    return HistorySessionList::filteredPositions(m_sessions, m_cloudOnly, m_searchText, m_pins);
}

QString HistoryListModel::selectionKey(const Entry &entry) const
{
    return HistorySessionList::selectionKey(entry.key, m_mainSessionKey);
}

QCoro::Task<std::optional<QByteArray>> HistoryListModel::tryRequest(
    QString method, std::optional<AnyCodable::Object> params)
{
    auto request = m_deps.request;
    try {
        QByteArray data = co_await request(std::move(method), std::move(params));
        co_return std::optional<QByteArray>(std::move(data));
    } catch (...) {
        // Every failure of the history's requests is quiet.
    }
    co_return std::nullopt;
}

QCoro::Task<void> HistoryListModel::load()
{
    QPointer<HistoryListModel> self(this);
    const quint64 generation = ++m_newestLoad;
    ++m_loadsRunning;
    Q_EMIT changed();

    const bool asks = HistorySessionList::asksForSessionsList(m_deps.connectionMode(), m_deps.configuredURL());
    std::optional<chat::VantrelChatSessionsListResponse> list;
    if (asks) {
        AnyCodable::Object params { { QStringLiteral("includeDerivedTitles"), AnyCodable(true) } };
        const std::optional<QByteArray> data = co_await tryRequest(QStringLiteral("sessions.list"), std::move(params));
        if (!self)
            co_return;
        if (data)
            list = protocol::decodeJson<chat::VantrelChatSessionsListResponse>(
                data->isEmpty() ? QByteArrayView("null") : QByteArrayView(*data));
    }
    if (generation != m_newestLoad) {
        // A newer load runs: its answers are the ones shown, so this one stops here.
        --m_loadsRunning;
        Q_EMIT changed();
        co_return;
    }
    if (list) {
        const QString main = list->defaults && list->defaults->mainSessionKey
            ? *list->defaults->mainSessionKey
            : HistorySessionList::defaultMainSessionKey;
        m_mainSessionKey = main;
        m_sessions = HistorySessionList::normalized(list->sessions, main);
    } else {
        m_mainSessionKey = HistorySessionList::defaultMainSessionKey;
        m_sessions.clear();
    }
    m_cloudOnly = HistorySessionList::cloudOnlyEntries(m_sessions, m_cloudChats);
    Q_EMIT changed();

    // Without a known address the request carries no parameters at all.
    std::optional<AnyCodable::Object> chatParams;
    const std::optional<QString> email = m_deps.email();
    if (email && !email->isEmpty())
        chatParams = AnyCodable::Object { { QStringLiteral("senderEmail"), AnyCodable(*email) } };
    const std::optional<QByteArray> chats = co_await tryRequest(QStringLiteral("sync.chats"), std::move(chatParams));
    if (!self)
        co_return;
    if (generation == m_newestLoad && chats) {
        if (auto response = protocol::decodeJson<chat::VantrelCloudChatsResponse>(
                chats->isEmpty() ? QByteArrayView("null") : QByteArrayView(*chats))) {
            m_cloudChats = std::move(response->chats);
            m_cloudOnly = HistorySessionList::cloudOnlyEntries(m_sessions, m_cloudChats);
        }
    }
    --m_loadsRunning;
    Q_EMIT changed();
}

void HistoryListModel::reload()
{
    runDetached(load(), QStringLiteral("History: load"));
}

void HistoryListModel::togglePin(const QString &key)
{
    if (!m_pins.remove(key))
        m_pins.insert(key);
    writePins();
    Q_EMIT changed();
}

void HistoryListModel::writePins()
{
    QStringList keys(m_pins.cbegin(), m_pins.cend());
    keys.sort();
    m_deps.defaults->setStringArray(pinnedSessionsKey, keys);
}

QCoro::Task<bool> HistoryListModel::rename(QString key, QString name)
{
    QPointer<HistoryListModel> self(this);
    const QString trimmed = VantrelHistoryTitles::trimmed(name);
    if (trimmed.isEmpty())
        co_return false;
    AnyCodable::Object params { { QStringLiteral("key"), AnyCodable(key) },
        { QStringLiteral("displayName"), AnyCodable(trimmed) } };
    const std::optional<QByteArray> data = co_await tryRequest(QStringLiteral("sessions.patch"), std::move(params));
    if (!self || !data)
        co_return false;
    co_await load();
    co_return true;
}

QCoro::Task<bool> HistoryListModel::remove(QString key)
{
    QPointer<HistoryListModel> self(this);
    AnyCodable::Object params { { QStringLiteral("key"), AnyCodable(key) } };
    const std::optional<QByteArray> data = co_await tryRequest(QStringLiteral("sessions.delete"), std::move(params));
    if (!self || !data)
        co_return false;
    co_await load();
    co_return true;
}

} // namespace vantrel
