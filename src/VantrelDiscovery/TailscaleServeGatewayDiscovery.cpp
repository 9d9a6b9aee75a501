#include "TailscaleServeGatewayDiscovery.h"

#include "TailscaleStatus.h"

#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelProtocol/Json.h"

#include <QCollator>
#include <QHash>
#include <QSet>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <memory>

namespace vantrel::TailscaleServeGatewayDiscovery {

std::optional<QString> normalizeDnsName(const std::optional<QString> &raw)
{
    if (!raw)
        return std::nullopt;
    QString text = raw->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    text = text.toLower();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString displayName(const std::optional<QString> &hostName, const QString &dnsName)
{
    if (hostName) {
        const QString trimmed = hostName->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    const QStringList pieces = dnsName.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? dnsName : pieces.first();
}

std::optional<QList<Candidate>> collectCandidates(const QString &statusJson)
{
    const std::optional<TailscaleStatus> status = TailscaleStatus::parse(statusJson);
    if (!status || !status->peer)
        return std::nullopt;
    const std::optional<QString> ownName
        = status->selfNode ? normalizeDnsName(status->selfNode->dnsName) : std::nullopt;
    QList<Candidate> candidates;
    QSet<QString> seen;
    for (const auto &[key, node] : *status->peer) {
        if (candidates.size() >= maxCandidates)
            break;
        if (node.online && !*node.online)
            continue;
        const auto name = normalizeDnsName(node.dnsName);
        if (!name || name == ownName || seen.contains(*name))
            continue;
        seen.insert(*name);
        candidates.append({ *name, displayName(node.hostName, *name) });
    }
    return candidates;
}

double perProbeLimit(double timeoutSeconds)
{
    return std::min(std::max(timeoutSeconds * 0.45, 0.5), 1.6);
}

QCoro::Task<QList<TailscaleServeGatewayBeacon>> discover(double timeoutSeconds, DiscoveryContext context)
{
    if (!(timeoutSeconds > 0))
        co_return {};
    const std::optional<QString> status = co_await context.tailscaleStatus();
    if (!status)
        co_return {};
    const auto candidates = collectCandidates(*status);
    if (!candidates || candidates->isEmpty())
        co_return {};
    const auto deadline = context.clock()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(timeoutSeconds));
    const double probeLimit = perProbeLimit(timeoutSeconds);

    // Up to six probes at once: each worker takes the next candidate until none is left.
    struct Shared
    {
        qsizetype next = 0;
        QList<std::optional<TailscaleServeGatewayBeacon>> results;
    };
    auto shared = std::make_shared<Shared>();
    shared->results.resize(candidates->size());
    auto worker = [](std::shared_ptr<Shared> state, QList<Candidate> list, DiscoveryContext ctx,
                      std::chrono::steady_clock::time_point until, double limit) -> QCoro::Task<void> {
        while (state->next < list.size()) {
            const qsizetype index = state->next++;
            const double remaining = std::chrono::duration<double>(until - ctx.clock()).count();
            if (remaining <= 0)
                continue;
            const Candidate candidate = list[index];
            const bool found = co_await ctx.probeHost(candidate.dnsName, std::min(remaining, limit));
            if (found)
                state->results[index]
                    = TailscaleServeGatewayBeacon { candidate.displayName, candidate.dnsName, candidate.dnsName, 443 };
        }
    };
    std::vector<QCoro::Task<void>> workers;
    const int count = int(std::min<qsizetype>(candidates->size(), maxConcurrentProbes));
    for (int i = 0; i < count; ++i)
        workers.push_back(worker(shared, *candidates, context, deadline, probeLimit));
    for (auto &task : workers)
        co_await std::move(task);

    QHash<QString, qsizetype> byHost;
    QList<TailscaleServeGatewayBeacon> beacons;
    for (const auto &result : std::as_const(shared->results)) {
        if (!result)
            continue;
        const QString key = result->host.toLower();
        if (const auto it = byHost.constFind(key); it != byHost.constEnd()) {
            beacons[*it] = *result;
            continue;
        }
        byHost.insert(key, beacons.size());
        beacons.append(*result);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(beacons.begin(), beacons.end(),
        [&collator](const auto &a, const auto &b) { return collator.compare(a.displayName, b.displayName) < 0; });
    co_return beacons;
}

bool isConnectChallenge(const QByteArray &message)
{
    const std::optional<protocol::AnyCodable> frame = protocol::Json::parse(message);
    if (!frame)
        return false;
    const protocol::AnyCodable *type = frame->find(QLatin1StringView("type"));
    const protocol::AnyCodable *event = frame->find(QLatin1StringView("event"));
    return type && type->stringValue() == QLatin1String("event") && event
        && event->stringValue() == QLatin1String("connect.challenge");
}

QCoro::Task<bool> probeHostForGatewayChallenge(QString host, double timeoutSeconds, ProbeOptions options)
{
    QUrl url;
    url.setScheme(QStringLiteral("wss"));
    url.setHost(host, QUrl::StrictMode);
    if (options.port)
        url.setPort(*options.port);
    if (!url.isValid() || url.host().isEmpty() || !(timeoutSeconds > 0))
        co_return false;

    auto socket = std::make_unique<QWebSocket>();
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!options.trustRoots.isEmpty())
        ssl.setCaCertificates(options.trustRoots);
    socket->setSslConfiguration(ssl);
    auto outcome = AsyncPromise<bool>::create();
    auto onMessage = [outcome](const QByteArray &bytes) {
        if (isConnectChallenge(bytes))
            outcome->resolve(true);
    };
    QObject::connect(socket.get(), &QWebSocket::textMessageReceived, socket.get(),
        [onMessage](const QString &text) { onMessage(text.toUtf8()); });
    QObject::connect(socket.get(), &QWebSocket::binaryMessageReceived, socket.get(), onMessage);
    QObject::connect(socket.get(), &QWebSocket::disconnected, socket.get(), [outcome] { outcome->resolve(false); });
    QObject::connect(socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket.get(),
        [outcome](auto) { outcome->resolve(false); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, socket.get(), [outcome] { outcome->resolve(false); });
    limit.start(std::chrono::milliseconds(qint64(timeoutSeconds * 1000)));
    socket->open(url);
    const bool seen = co_await outcome->wait();
    limit.stop();
    socket->disconnect();
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    socket->abort();
    co_return seen;
}

} // namespace vantrel::TailscaleServeGatewayDiscovery
