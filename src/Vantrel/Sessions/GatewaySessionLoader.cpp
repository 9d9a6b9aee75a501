#include "Vantrel/Sessions/GatewaySessionLoader.h"

#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Support/GatewayNumbers.h"
#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QDir>

#include <algorithm>

namespace vantrel {

namespace {

struct WireSessionDefaults
{
    std::optional<QString> model;
    std::optional<qint64> contextTokens;
    VANTREL_RECORD(WireSessionDefaults, VANTREL_FIELD("model", model), VANTREL_FIELD("contextTokens", contextTokens))
};

struct WireSessionEntry
{
    QString key;
    std::optional<QString> displayName;
    std::optional<QString> provider;
    std::optional<QString> subject;
    std::optional<QString> room;
    std::optional<QString> space;
    std::optional<double> updatedAt;
    std::optional<QString> sessionId;
    std::optional<bool> systemSent;
    std::optional<bool> abortedLastRun;
    std::optional<QString> thinkingLevel;
    std::optional<QString> verboseLevel;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    std::optional<qint64> totalTokens;
    std::optional<QString> model;
    std::optional<qint64> contextTokens;
    VANTREL_RECORD(WireSessionEntry, VANTREL_FIELD("key", key), VANTREL_FIELD("displayName", displayName),
        VANTREL_FIELD("provider", provider), VANTREL_FIELD("subject", subject), VANTREL_FIELD("room", room),
        VANTREL_FIELD("space", space), VANTREL_FIELD("updatedAt", updatedAt), VANTREL_FIELD("sessionId", sessionId),
        VANTREL_FIELD("systemSent", systemSent), VANTREL_FIELD("abortedLastRun", abortedLastRun),
        VANTREL_FIELD("thinkingLevel", thinkingLevel), VANTREL_FIELD("verboseLevel", verboseLevel),
        VANTREL_FIELD("inputTokens", inputTokens), VANTREL_FIELD("outputTokens", outputTokens),
        VANTREL_FIELD("totalTokens", totalTokens), VANTREL_FIELD("model", model),
        VANTREL_FIELD("contextTokens", contextTokens))
};

struct WireSessionsList
{
    std::optional<double> ts;
    QString path;
    qint64 count = 0;
    std::optional<WireSessionDefaults> defaults;
    QList<WireSessionEntry> sessions;
    VANTREL_RECORD(WireSessionsList, VANTREL_FIELD("ts", ts), VANTREL_FIELD("path", path),
        VANTREL_FIELD("count", count), VANTREL_FIELD("defaults", defaults), VANTREL_FIELD("sessions", sessions))
};

} // namespace

SessionLoadError GatewaySessionLoader::unavailable(const QString &requestError)
{
    QString text = requestError;
    if (text.contains(QLatin1String("unknown method: sessions.list"), Qt::CaseInsensitive))
        text = QStringLiteral("Gateway is too old (missing sessions.list). Restart/update the gateway.");
    return SessionLoadError(SessionLoadError::Kind::gatewayUnavailable,
        QStringLiteral("Could not reach the gateway for sessions: ") + text);
}

SessionStoreSnapshot GatewaySessionLoader::decodeSnapshot(const QByteArray &payload)
{
    protocol::DecodingError error;
    const auto decoded = protocol::decodeJson<WireSessionsList>(
        payload.isEmpty() ? QByteArrayView("null") : QByteArrayView(payload), &error);
    if (!decoded)
        throw SessionLoadError(SessionLoadError::Kind::decodeFailed,
            QStringLiteral("Could not decode gateway session payload: ") + error.description());

    SessionStoreSnapshot snapshot;
    snapshot.storePath = decoded->path;
    const WireSessionDefaults defaults = decoded->defaults.value_or(WireSessionDefaults {});
    snapshot.defaults.model = defaults.model.value_or(QString::fromLatin1(defaultModel));
    snapshot.defaults.contextTokens = defaults.contextTokens.value_or(defaultContextTokens);

    for (const WireSessionEntry &entry : decoded->sessions) {
        SessionRow row;
        row.id = entry.key;
        row.key = entry.key;
        row.kind = sessionKindFrom(entry.key);
        row.displayName = entry.displayName;
        row.provider = entry.provider;
        row.subject = entry.subject;
        row.room = entry.room;
        row.space = entry.space;
        // A time no date can hold counts as absent.
        if (entry.updatedAt)
            row.updatedAt = GatewayNumbers::dateFromEpochMs(*entry.updatedAt);
        row.sessionId = entry.sessionId;
        row.thinkingLevel = entry.thinkingLevel;
        row.verboseLevel = entry.verboseLevel;
        row.systemSent = entry.systemSent.value_or(false);
        row.abortedLastRun = entry.abortedLastRun.value_or(false);
        row.tokens.input = entry.inputTokens.value_or(0);
        row.tokens.output = entry.outputTokens.value_or(0);
        row.tokens.total
            = entry.totalTokens.value_or(GatewayNumbers::saturatingAdd(row.tokens.input, row.tokens.output));
        row.tokens.contextTokens = entry.contextTokens.value_or(snapshot.defaults.contextTokens);
        row.model = entry.model.value_or(snapshot.defaults.model);
        snapshot.rows.append(std::move(row));
    }
    // Newest first; rows without a time last, each group in the gateway's order. Sorted in
    // place: the list is this function's own, so taking its iterators copies nothing.
    const auto first = snapshot.rows.begin(), last = snapshot.rows.end(); // clazy:exclude=detaching-member
    std::stable_sort(first, last, [](const SessionRow &a, const SessionRow &b) {
        if (!b.updatedAt)
            return bool(a.updatedAt);
        return a.updatedAt && *a.updatedAt > *b.updatedAt;
    });
    return snapshot;
}

namespace {
std::optional<QString> &cachedDefaultStorePath()
{
    static std::optional<QString> path;
    return path;
}
} // namespace

QString GatewaySessionLoader::defaultStorePath()
{
    auto &cached = cachedDefaultStorePath();
    if (!cached) {
        QString path = VantrelPaths::stateDirURL() + QStringLiteral("/sessions/sessions.json");
        if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
            path = QDir::homePath() + path.mid(1);
        path.replace(QLatin1String("//"), QLatin1String("/"));
        cached = path;
    }
    return *cached;
}

void GatewaySessionLoader::resetDefaultStorePathForTesting()
{
    cachedDefaultStorePath().reset();
}

QCoro::Task<SessionStoreSnapshot> GatewaySessionLoader::loadSnapshot(std::optional<int> activeMinutes,
    std::optional<int> limit, bool includeGlobal, bool includeUnknown, CancellationToken token)
{
    protocol::AnyCodable::Object params { { QStringLiteral("includeGlobal"), includeGlobal },
        { QStringLiteral("includeUnknown"), includeUnknown } };
    if (activeMinutes)
        params[QStringLiteral("activeMinutes")] = *activeMinutes;
    if (limit)
        params[QStringLiteral("limit")] = *limit;

    QByteArray payload;
    std::exception_ptr failure;
    try {
        payload = co_await m_channel.request(QStringLiteral("sessions.list"), std::move(params), std::nullopt, token);
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw unavailable(describeError(failure));
    co_return decodeSnapshot(payload);
}

} // namespace vantrel
