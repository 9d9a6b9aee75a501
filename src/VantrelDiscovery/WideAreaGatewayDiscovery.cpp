#include "WideAreaGatewayDiscovery.h"

#include "DiscoveredGateway.h"
#include "TailscaleStatus.h"

#include "VantrelKit/Discovery/VantrelBonjour.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <memory>
#include <vector>

namespace vantrel::WideAreaGatewayDiscovery {

namespace {

const QString servicePrefix = QStringLiteral("_vantrel-gw._tcp.");

bool isLineSeparator(QChar c)
{
    return c == QChar(0x0A) || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x0D) || c == QChar(0x85)
        || c == QChar(0x2028) || c == QChar(0x2029);
}

double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

QStringList digArguments(const QString &server, const QString &name, const QString &type)
{
    return { QStringLiteral("+short"), QStringLiteral("+time=1"), QStringLiteral("+tries=1"), QLatin1Char('@') + server,
        name, type };
}

bool isSafeQueryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char('+')))
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
}

std::optional<qint64> parseInt(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return GatewayRecords::parseDecimal(*text);
}

bool isTailnetIPv4(const QString &address)
{
    const QStringList pieces = address.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() != 4)
        return false;
    QList<qint64> numbers;
    for (const QString &piece : pieces) {
        if (const auto number = GatewayRecords::parseDecimal(piece); number && piece == piece.trimmed())
            numbers.append(*number);
    }
    return numbers.size() == 4 && numbers[0] == 100 && numbers[1] >= 64 && numbers[1] <= 127;
}

QStringList collectTailnetIPv4s(const std::optional<QString> &statusJson)
{
    const std::optional<TailscaleStatus> status = statusJson ? TailscaleStatus::parse(*statusJson) : std::nullopt;
    if (!status)
        return {};
    QStringList addresses;
    if (status->selfNode)
        addresses += status->selfNode->tailscaleIPs.value_or(QStringList {});
    for (const auto &[key, node] : status->peer.value_or(std::map<QString, TailscaleStatus::Node> {}))
        addresses += node.tailscaleIPs.value_or(QStringList {});
    QStringList candidates;
    QSet<QString> seen;
    for (const QString &address : std::as_const(addresses)) {
        if (!isTailnetIPv4(address) || seen.contains(address))
            continue;
        seen.insert(address);
        candidates.append(address);
    }
    return candidates;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    QString current;
    for (const QChar c : text) {
        if (isLineSeparator(c)) {
            if (!current.isEmpty())
                lines.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

std::optional<SrvRecord> parseSrv(const QString &output)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    for (const QString &raw : splitLines(output)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList pieces = line.split(blanks, Qt::SkipEmptyParts);
        if (pieces.size() < 4)
            return std::nullopt;
        const auto port = GatewayRecords::parseDecimal(pieces[2]);
        if (!port || *port < 1)
            return std::nullopt;
        QString host = pieces[3];
        if (host.endsWith(QLatin1Char('.')))
            host.chop(1);
        return SrvRecord { host, *port };
    }
    return std::nullopt;
}

QStringList parseTxtTokens(const QString &output)
{
    QStringList tokens;
    for (const QString &raw : splitLines(output)) {
        const QString line = raw.trimmed();
        // Walk the line: every token is bounded by its own quotes, an unclosed one is dropped.
        qsizetype i = 0;
        while (i < line.size()) {
            if (line[i] != QLatin1Char('"')) {
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            bool closed = false;
            while (j < line.size()) {
                if (line[j] == QLatin1Char('\\') && j + 1 < line.size()) {
                    j += 2;
                    continue;
                }
                if (line[j] == QLatin1Char('\\'))
                    break; // a lone final backslash: no closing quote can follow
                if (line[j] == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                ++j;
            }
            if (!closed) {
                ++i; // no string starts here; look for the next quote
                continue;
            }
            QString content = line.mid(i + 1, j - i - 1);
            content.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
            content.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            content.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            tokens.append(content);
            i = j + 1;
        }
    }
    return tokens;
}

QMap<QString, QString> mapTxt(const QStringList &tokens)
{
    QMap<QString, QString> map;
    for (const QString &token : tokens) {
        const qsizetype equals = token.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = token.left(equals).trimmed();
        if (key.isEmpty())
            continue;
        map.insert(key, decodeDnsSdEscapes(token.mid(equals + 1).trimmed()));
    }
    return map;
}

QString decodeDnsSdEscapes(const QString &text)
{
    if (text.isEmpty())
        return text;
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 3 < text.size()) {
            const QChar d1 = text[i + 1], d2 = text[i + 2], d3 = text[i + 3];
            auto isDigit = [](QChar d) { return d >= QLatin1Char('0') && d <= QLatin1Char('9'); };
            if (isDigit(d1) && isDigit(d2) && isDigit(d3)) {
                const int value = (d1.unicode() - '0') * 100 + (d2.unicode() - '0') * 10 + (d3.unicode() - '0');
                if (value <= 255) {
                    bytes.append(char(value));
                    i += 3;
                    continue;
                }
            }
        }
        // Surrogate pairs stay together.
        if (c.isHighSurrogate() && i + 1 < text.size()) {
            bytes.append(text.mid(i, 2).toUtf8());
            ++i;
            continue;
        }
        bytes.append(QString(c).toUtf8());
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return text;
    return decoded;
}

namespace {

// Up to six workers ask one candidate each in turn; the first that answers wins.
QCoro::Task<std::optional<QString>> findNameserver(QStringList candidates, QString browseName,
    std::chrono::steady_clock::time_point deadline, DiscoveryContext context)
{
    if (candidates.isEmpty())
        co_return std::nullopt;
    struct ProbeState
    {
        qsizetype nextIndex = 0;
        std::optional<QString> found;
    };
    auto state = std::make_shared<ProbeState>();
    auto worker = [](std::shared_ptr<ProbeState> probe, QStringList servers, QString name,
                      std::chrono::steady_clock::time_point until, DiscoveryContext ctx) -> QCoro::Task<void> {
        while (ctx.clock() < until) {
            if (probe->found || probe->nextIndex >= servers.size())
                co_return;
            const QString server = servers[probe->nextIndex++];
            const double left = secondsBetween(ctx.clock(), until);
            if (left <= 0)
                co_return;
            const QStringList arguments = digArguments(server, name, QStringLiteral("PTR"));
            const auto output = co_await ctx.dig(arguments, std::min(left, digLimitSeconds));
            if (output && !splitLines(*output).isEmpty()) {
                if (!probe->found)
                    probe->found = server;
                co_return;
            }
        }
    };
    std::vector<QCoro::Task<void>> workers;
    const int count = int(std::min<qsizetype>(candidates.size(), maxSearchWorkers));
    for (int i = 0; i < count; ++i)
        workers.push_back(worker(state, candidates, browseName, deadline, context));
    for (auto &task : workers)
        co_await std::move(task);
    co_return state->found;
}

} // namespace

QCoro::Task<QList<WideAreaGatewayBeacon>> discover(double timeoutSeconds, DiscoveryContext context)
{
    const auto start = context.clock();
    auto domainOf = [&context]() -> std::optional<QString> {
        return context.domain ? context.domain() : VantrelBonjour::wideAreaGatewayServiceDomain();
    };
    auto remaining
        = [&context, start, timeoutSeconds] { return timeoutSeconds - secondsBetween(start, context.clock()); };
    const std::optional<QString> status = co_await context.tailscaleStatus();
    QStringList candidates = collectTailnetIPv4s(status);
    if (candidates.isEmpty())
        co_return {};
    if (candidates.size() > maxNameServers)
        candidates = candidates.mid(0, maxNameServers);

    auto trimmedDomain = [](QString domain) {
        while (domain.startsWith(QLatin1Char('.')))
            domain.remove(0, 1);
        while (domain.endsWith(QLatin1Char('.')))
            domain.chop(1);
        return domain;
    };
    const auto firstDomain = domainOf();
    if (!firstDomain)
        co_return {};
    const QString firstBrowseName = servicePrefix + trimmedDomain(*firstDomain);
    if (!isSafeQueryName(firstBrowseName))
        co_return {};
    const auto searchDeadline = context.clock()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::max(remaining(), 0.0)));
    const std::optional<QString> server = co_await findNameserver(candidates, firstBrowseName, searchDeadline, context);
    if (!server)
        co_return {};

    const auto domain = domainOf();
    if (!domain)
        co_return {};
    const QString d = trimmedDomain(*domain);
    const QString browseName = servicePrefix + d;
    const QString instanceSuffix = QLatin1Char('.') + servicePrefix + d;
    if (!isSafeQueryName(browseName))
        co_return {};
    auto limit = [&remaining] { return std::min(remaining(), digLimitSeconds); };
    const QStringList ptrArguments = digArguments(*server, browseName, QStringLiteral("PTR"));
    const auto ptr = co_await context.dig(ptrArguments, limit());
    if (!ptr)
        co_return {};
    QList<WideAreaGatewayBeacon> beacons;
    for (const QString &raw : splitLines(*ptr)) {
        QString recordName = raw.trimmed();
        if (recordName.isEmpty())
            continue;
        if (recordName.endsWith(QLatin1Char('.')))
            recordName.chop(1);
        // A name from the answer never becomes an option or a second argument of dig.
        if (!isSafeQueryName(recordName))
            continue;
        const QString label = recordName.endsWith(instanceSuffix)
            ? recordName.left(recordName.size() - instanceSuffix.size())
            : recordName;
        const QString instanceName = decodeDnsSdEscapes(label);
        const QStringList srvArguments = digArguments(*server, recordName, QStringLiteral("SRV"));
        const auto srvOutput = co_await context.dig(srvArguments, limit());
        if (!srvOutput)
            continue;
        const auto srv = parseSrv(*srvOutput);
        if (!srv)
            continue;
        const QStringList txtArguments = digArguments(*server, recordName, QStringLiteral("TXT"));
        const auto txtOutput = co_await context.dig(txtArguments, limit());
        const QMap<QString, QString> txt = txtOutput ? mapTxt(parseTxtTokens(*txtOutput)) : QMap<QString, QString> {};
        WideAreaGatewayBeacon beacon;
        beacon.instanceName = instanceName;
        beacon.displayName = txt.value(GatewayRecords::txtDisplayName, instanceName);
        beacon.host = srv->host;
        beacon.port = srv->port;
        auto optionalValue = [&txt](const QString &key) -> std::optional<QString> {
            if (const auto it = txt.constFind(key); it != txt.constEnd())
                return *it;
            return std::nullopt;
        };
        beacon.lanHost = optionalValue(GatewayRecords::txtLanHost);
        beacon.tailnetDns = optionalValue(GatewayRecords::txtTailnetDns);
        beacon.gatewayPort = parseInt(optionalValue(GatewayRecords::txtGatewayPort));
        beacon.sshPort = parseInt(optionalValue(GatewayRecords::txtSshPort));
        beacon.cliPath = optionalValue(GatewayRecords::txtCliPath);
        beacons.append(beacon);
    }
    co_return beacons;
}

} // namespace vantrel::WideAreaGatewayDiscovery
