// The typed requests of the gateway connection: agent turns, health, main session key, chat,
// scheduled tasks, voice wake, talk mode, skill install and pairing decisions.

#include "Vantrel/Config/VantrelRuntimeState.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "VantrelProtocol/Json.h"

#include <QRegularExpression>

namespace vantrel {

using protocol::AnyCodable;

namespace {

const QString fallbackMainSessionKey = QStringLiteral("agent:main:main");

// Decodes a list answer element by element: entries that do not read are skipped and counted.
template<typename T>
QList<T> decodeLossyList(const QByteArray &data, const QString &method, const QString &key, int *skipped)
{
    protocol::JsonError jsonError;
    const auto root = protocol::Json::parse(data, &jsonError);
    if (!root)
        throw GatewayDecodingError(method, QStringLiteral("invalid JSON: ") + jsonError.message);
    if (!root->isObject())
        throw GatewayDecodingError(method, QStringLiteral("expected an object"));
    QList<T> out;
    *skipped = 0;
    const AnyCodable *list = root->find(key);
    if (!list || list->isNull())
        return out;
    if (!list->isArray())
        throw GatewayDecodingError(method, QStringLiteral("\"%1\" is not a list").arg(key));
    // Room for every element at once: growing the list on the way copies what it already holds.
    out.reserve(qsizetype(list->asArray().size()));
    // Each element is read in place, into the list's next slot.
    for (const AnyCodable &element : list->asArray()) {
        T &slot = out.emplace_back();
        if (!protocol::coding::Codec<T>::decode(element, slot, protocol::coding::Context {})) {
            out.removeLast();
            ++*skipped;
        }
    }
    return out;
}

struct ConfigGetSession
{
    std::optional<QString> mainKey;
    std::optional<QString> scope;
    VANTREL_RECORD(ConfigGetSession, VANTREL_FIELD("mainKey", mainKey), VANTREL_FIELD("scope", scope))
};
struct ConfigGetSnapshotConfig
{
    std::optional<ConfigGetSession> session;
    VANTREL_RECORD(ConfigGetSnapshotConfig, VANTREL_FIELD("session", session))
};
struct ConfigGetSnapshot
{
    std::optional<ConfigGetSnapshotConfig> config;
    VANTREL_RECORD(ConfigGetSnapshot, VANTREL_FIELD("config", config))
};

struct VoiceWakePayload
{
    QStringList triggers;
    VANTREL_RECORD(VoiceWakePayload, VANTREL_FIELD("triggers", triggers))
};

} // namespace

// ---- agent channels ----

const std::array<GatewayAgentChannel, 11> &GatewayAgentChannels::allCases()
{
    static const std::array<GatewayAgentChannel, 11> all { GatewayAgentChannel::last, GatewayAgentChannel::whatsapp,
        GatewayAgentChannel::telegram, GatewayAgentChannel::discord, GatewayAgentChannel::googlechat,
        GatewayAgentChannel::slack, GatewayAgentChannel::signal, GatewayAgentChannel::imessage,
        GatewayAgentChannel::msteams, GatewayAgentChannel::bluebubbles, GatewayAgentChannel::webchat };
    return all;
}

QString GatewayAgentChannels::rawValue(GatewayAgentChannel channel)
{
    static const char *names[] = { "last", "whatsapp", "telegram", "discord", "googlechat", "slack", "signal",
        "imessage", "msteams", "bluebubbles", "webchat" };
    return QString::fromLatin1(names[int(channel)]);
}

GatewayAgentChannel GatewayAgentChannels::fromRaw(const std::optional<QString> &raw)
{
    const QString text = raw.value_or(QString()).trimmed().toLower();
    for (const auto channel : allCases())
        if (rawValue(channel) == text)
            return channel;
    return GatewayAgentChannel::last;
}

// ---- agent turns, health, main session key ----

QCoro::Task<GatewayAgentResult> GatewayConnection::sendAgent(GatewayAgentInvocation invocation)
{
    const QString message = invocation.message.trimmed();
    if (message.isEmpty())
        co_return GatewayAgentResult { false, QStringLiteral("message empty") };
    Object params {
        { QStringLiteral("message"), message },
        { QStringLiteral("sessionKey"), canonicalizeSessionKey(invocation.sessionKey) },
        { QStringLiteral("thinking"), invocation.thinking.value_or(QStringLiteral("default")) },
        { QStringLiteral("deliver"), invocation.deliver },
        { QStringLiteral("to"), invocation.to.value_or(QString()) },
        { QStringLiteral("channel"), GatewayAgentChannels::rawValue(invocation.channel) },
        { QStringLiteral("idempotencyKey"), invocation.idempotencyKey },
    };
    if (invocation.timeoutSeconds)
        params[QStringLiteral("timeout")] = qint64(*invocation.timeoutSeconds);
    try {
        co_await request(rawValue(Method::agent), std::move(params));
    } catch (...) {
        co_return GatewayAgentResult { false, GatewayErrors::describe(std::current_exception()) };
    }
    co_return GatewayAgentResult { true, std::nullopt };
}

QCoro::Task<bool> GatewayConnection::healthOK(int timeoutMs)
{
    const QByteArray data = co_await request(rawValue(Method::health), std::nullopt, std::optional<double>(timeoutMs));
    // An answer that does not read counts as healthy: only an explicit "ok": false is not.
    const auto health = protocol::decodeJson<chat::VantrelGatewayHealthOK>(data);
    co_return !health || health->ok.value_or(true);
}

QCoro::Task<QString> GatewayConnection::mainSessionKey(double timeoutMs)
{
    if (const auto cached = cachedMainSessionKey())
        co_return *cached;
    try {
        const QByteArray data
            = co_await request(rawValue(Method::configGet), std::nullopt, std::optional<double>(timeoutMs));
        co_return mainSessionKey(data);
    } catch (...) {
        co_return fallbackMainSessionKey;
    }
}

QString GatewayConnection::mainSessionKey(const QByteArray &configGetData)
{
    const auto snapshot = decodePayload<ConfigGetSnapshot>(rawValue(Method::configGet), configGetData);
    std::optional<QString> mainKey;
    if (snapshot.config && snapshot.config->session) {
        const auto &session = *snapshot.config->session;
        if (session.scope && session.scope->trimmed() == QLatin1String("global"))
            return QStringLiteral("global");
        mainKey = session.mainKey;
    }
    return VantrelRuntimeState::canonicalMainSessionKey(mainKey);
}

// ---- chat ----

QString GatewayConnection::senderName(const ChatSenderAccount &account)
{
    if (account.firstName && !account.firstName->isEmpty())
        return *account.firstName;
    if (account.displayName && !account.displayName->isEmpty()) {
        const QStringList pieces = account.displayName->split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return pieces.isEmpty() ? *account.displayName : pieces.first();
    }
    if (account.email) {
        QString local = account.email->section(QLatin1Char('@'), 0, 0);
        static const QRegularExpression trailingDigits(QStringLiteral("\\d+$"));
        local.remove(trailingDigits);
        local.replace(QLatin1Char('.'), QLatin1Char(' '))
            .replace(QLatin1Char('_'), QLatin1Char(' '))
            .replace(QLatin1Char('-'), QLatin1Char(' '));
        static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
        local.remove(edges);
        const QStringList pieces = local.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!pieces.isEmpty()) {
            const QString first = pieces.first();
            return first.left(1).toUpper() + first.mid(1).toLower();
        }
    }
    return QStringLiteral("there");
}

QCoro::Task<chat::VantrelChatSendResponse> GatewayConnection::chatSend(QString sessionKey, QString message,
    QString thinking, QString idempotencyKey, QList<chat::VantrelChatAttachmentPayload> attachments, int timeoutMs)
{
    Object params {
        { QStringLiteral("sessionKey"), canonicalizeSessionKey(sessionKey) },
        { QStringLiteral("message"), message },
        { QStringLiteral("thinking"), thinking },
        { QStringLiteral("idempotencyKey"), idempotencyKey },
        { QStringLiteral("timeoutMs"), qint64(timeoutMs) },
    };
    const ChatSenderAccount account = m_env.account ? m_env.account() : ChatSenderAccount {};
    if (account.email && !account.email->isEmpty())
        params[QStringLiteral("senderEmail")] = *account.email;
    params[QStringLiteral("senderName")] = senderName(account);
    if (!attachments.isEmpty()) {
        AnyCodable::Array list;
        for (const auto &a : attachments)
            list.push_back(
                AnyCodable(Object { { QStringLiteral("type"), a.type }, { QStringLiteral("mimeType"), a.mimeType },
                    { QStringLiteral("fileName"), a.fileName }, { QStringLiteral("content"), a.content } }));
        params[QStringLiteral("attachments")] = std::move(list);
    }
    co_return co_await requestDecoded<chat::VantrelChatSendResponse>(
        Method::chatSend, std::move(params), double(timeoutMs));
}

QCoro::Task<chat::VantrelChatHistoryPayload> GatewayConnection::chatHistory(
    QString sessionKey, std::optional<int> limit, std::optional<int> timeoutMs)
{
    Object params { { QStringLiteral("sessionKey"), canonicalizeSessionKey(sessionKey) } };
    if (limit)
        params[QStringLiteral("limit")] = qint64(*limit);
    const ChatSenderAccount account = m_env.account ? m_env.account() : ChatSenderAccount {};
    if (account.email && !account.email->isEmpty())
        params[QStringLiteral("senderEmail")] = *account.email;
    const auto limitMs = timeoutMs ? std::optional<double>(*timeoutMs) : std::nullopt;
    const QByteArray data = co_await request(rawValue(Method::chatHistory), std::move(params), limitMs);
    co_return decodePayload<chat::VantrelChatHistoryPayload>(rawValue(Method::chatHistory), data);
}

QCoro::Task<chat::VantrelSessionsPreviewPayload> GatewayConnection::sessionsPreview(
    QStringList keys, std::optional<int> limit, std::optional<int> maxChars, std::optional<int> timeoutMs)
{
    AnyCodable::Array canonical;
    for (const QString &key : keys) {
        const QString k = canonicalizeSessionKey(key);
        if (!k.isEmpty())
            canonical.push_back(k);
    }
    if (canonical.empty())
        co_return chat::VantrelSessionsPreviewPayload {};
    Object params { { QStringLiteral("keys"), std::move(canonical) } };
    if (limit)
        params[QStringLiteral("limit")] = qint64(*limit);
    if (maxChars)
        params[QStringLiteral("maxChars")] = qint64(*maxChars);
    const auto limitMs = timeoutMs ? std::optional<double>(*timeoutMs) : std::nullopt;
    co_return co_await requestDecoded<chat::VantrelSessionsPreviewPayload>(
        Method::sessionsPreview, std::move(params), limitMs);
}

// ---- scheduled tasks ----

QList<CronJob> GatewayConnection::decodeCronListResponse(const QByteArray &data)
{
    int skipped = 0;
    auto jobs = decodeLossyList<CronJob>(data, rawValue(Method::cronList), QStringLiteral("jobs"), &skipped);
    if (skipped > 0)
        Logger::make(QStringLiteral("gateway.connection"))
            .warning(QStringLiteral("cron.list skipped %1 malformed jobs").arg(skipped));
    return jobs;
}

QList<CronRunLogEntry> GatewayConnection::decodeCronRunsResponse(const QByteArray &data)
{
    int skipped = 0;
    auto entries
        = decodeLossyList<CronRunLogEntry>(data, rawValue(Method::cronRuns), QStringLiteral("entries"), &skipped);
    if (skipped > 0)
        Logger::make(QStringLiteral("gateway.connection"))
            .warning(QStringLiteral("cron.runs skipped %1 malformed entries").arg(skipped));
    return entries;
}

QCoro::Task<QList<CronJob>> GatewayConnection::cronList(bool includeDisabled)
{
    Object params { { QStringLiteral("includeDisabled"), includeDisabled } };
    const QByteArray data = co_await request(rawValue(Method::cronList), std::move(params));
    co_return decodeCronListResponse(data);
}

QCoro::Task<QList<CronRunLogEntry>> GatewayConnection::cronRuns(QString jobId, int limit)
{
    Object params { { QStringLiteral("id"), jobId }, { QStringLiteral("limit"), qint64(limit) } };
    const QByteArray data = co_await request(rawValue(Method::cronRuns), std::move(params));
    co_return decodeCronRunsResponse(data);
}

QCoro::Task<void> GatewayConnection::cronRun(QString jobId, bool force)
{
    Object params { { QStringLiteral("id"), jobId },
        { QStringLiteral("mode"), force ? QStringLiteral("force") : QStringLiteral("due") } };
    co_await request(rawValue(Method::cronRun), std::move(params), std::optional<double>(20000.0));
}

QCoro::Task<void> GatewayConnection::cronRemove(QString jobId)
{
    Object params { { QStringLiteral("id"), jobId } };
    co_await request(rawValue(Method::cronRemove), std::move(params));
}

QCoro::Task<void> GatewayConnection::cronUpdate(QString jobId, Object patch)
{
    Object params { { QStringLiteral("id"), jobId }, { QStringLiteral("patch"), AnyCodable(std::move(patch)) } };
    co_await request(rawValue(Method::cronUpdate), std::move(params));
}

QCoro::Task<CronSchedulerStatus> GatewayConnection::cronStatus()
{
    co_return co_await requestDecoded<CronSchedulerStatus>(Method::cronStatus);
}

// ---- voice wake, talk mode, skills, pairing ----

QCoro::Task<void> GatewayConnection::voiceWakeSetTriggers(QStringList triggers)
{
    AnyCodable::Array list;
    for (const QString &t : triggers)
        list.push_back(t);
    try {
        Object params { { QStringLiteral("triggers"), std::move(list) } };
        co_await request(rawValue(Method::voicewakeSet), std::move(params), std::optional<double>(10000.0));
    } catch (...) {
        // Fire and forget: the next change writes the list again.
    }
}

QCoro::Task<QStringList> GatewayConnection::voiceWakeGetTriggers()
{
    const auto payload = co_await requestDecoded<VoiceWakePayload>(Method::voicewakeGet);
    co_return payload.triggers;
}

QCoro::Task<void> GatewayConnection::talkMode(bool enabled, std::optional<QString> phase)
{
    Object params { { QStringLiteral("enabled"), enabled } };
    if (phase)
        params[QStringLiteral("phase")] = *phase;
    try {
        co_await request(rawValue(Method::talkMode), std::move(params));
    } catch (...) {
        // Fire and forget: the phase is reported again on its next change.
    }
}

QCoro::Task<SkillInstallResult> GatewayConnection::skillsInstall(
    QString name, QString installId, std::optional<int> timeoutMs)
{
    Object params { { QStringLiteral("name"), name }, { QStringLiteral("installId"), installId } };
    // The reply is awaited as long as the gateway may work on the install, plus a margin for
    // the answer to arrive, so a running install is not reported as timed out.
    std::optional<double> waitMs;
    if (timeoutMs) {
        params[QStringLiteral("timeoutMs")] = qint64(*timeoutMs);
        waitMs = double(*timeoutMs) + double(skillsInstallReplyMarginMs);
    }
    co_return co_await requestDecoded<SkillInstallResult>(Method::skillsInstall, std::move(params), waitMs);
}

QCoro::Task<void> GatewayConnection::devicePairApprove(QString requestId)
{
    Object params { { QStringLiteral("requestId"), requestId } };
    co_await request(rawValue(Method::devicePairApprove), std::move(params), std::optional<double>(10000.0));
}

QCoro::Task<void> GatewayConnection::devicePairReject(QString requestId)
{
    Object params { { QStringLiteral("requestId"), requestId } };
    co_await request(rawValue(Method::devicePairReject), std::move(params), std::optional<double>(10000.0));
}

QCoro::Task<void> GatewayConnection::nodePairApprove(QString requestId)
{
    Object params { { QStringLiteral("requestId"), requestId } };
    co_await request(rawValue(Method::nodePairApprove), std::move(params), std::optional<double>(10000.0));
}

QCoro::Task<void> GatewayConnection::nodePairReject(QString requestId)
{
    Object params { { QStringLiteral("requestId"), requestId } };
    co_await request(rawValue(Method::nodePairReject), std::move(params), std::optional<double>(10000.0));
}

} // namespace vantrel
