#include "DiscoveredGateway.h"

#include "VantrelKit/Discovery/BonjourEscapes.h"

#include <QCollator>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>

namespace vantrel::GatewayRecords {

namespace {

std::optional<QString> trimmedValue(const QMap<QString, QString> &txt, const QString &key)
{
    const auto it = txt.constFind(key);
    if (it == txt.constEnd())
        return std::nullopt;
    const QString value = it->trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// The user-facing host name, as systemd keeps it; none when it is not set.
std::optional<QString> prettyHostName()
{
    QFile file(QStringLiteral("/etc/machine-info"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.read(64 * 1024);
    for (const QByteArray &raw : data.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("PRETTY_HOSTNAME="))
            continue;
        QString value = QString::fromUtf8(line.mid(int(qstrlen("PRETTY_HOSTNAME=")))).trimmed();
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
            && value.endsWith(value.front()))
            value = value.mid(1, value.size() - 2);
        if (!value.trimmed().isEmpty())
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> parseDecimal(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-'))
        i = 1;
    if (i >= t.size())
        return std::nullopt;
    for (qsizetype j = i; j < t.size(); ++j) {
        if (t[j] < QLatin1Char('0') || t[j] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    // A leading "+" is accepted by toLongLong as well.
    const qint64 value = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

GatewayTXT parseGatewayTXT(const QMap<QString, QString> &txt)
{
    GatewayTXT parsed;
    parsed.lanHost = trimmedValue(txt, txtLanHost);
    parsed.tailnetDns = trimmedValue(txt, txtTailnetDns);
    parsed.cliPath = trimmedValue(txt, txtCliPath);
    if (const auto port = txt.constFind(txtSshPort); port != txt.constEnd()) {
        if (const auto value = parseDecimal(*port); value && *value >= 1)
            parsed.sshPort = *value;
    }
    if (const auto port = txt.constFind(txtGatewayPort); port != txt.constEnd()) {
        if (const auto value = parseDecimal(*port); value && *value >= 1)
            parsed.gatewayPort = *value;
    }
    return parsed;
}

QString prettifyInstanceName(const QString &name)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    static const QRegularExpression counter(QStringLiteral("\\s+\\(\\d+\\)$"));
    QString text = name.split(whiteSpace, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    text.remove(QStringLiteral(" (Vantrel)"));
    text.remove(counter);
    return text.trimmed();
}

QString prettifyServiceName(const QString &name)
{
    static const QRegularExpression gatewaySuffix(QStringLiteral("\\s*-?gateway$"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QString base = prettifyInstanceName(name);
    QString text = base;
    text.remove(gatewaySuffix);
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    text.replace(whiteSpace, QStringLiteral(" "));
    text = text.trimmed();
    if (text.isEmpty())
        text = base;
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &word : words) {
        word = word.toLower();
        if (!word.isEmpty())
            word[0] = word[0].toUpper();
    }
    const QString joined = words.join(QLatin1Char(' '));
    return joined.isEmpty() ? base : joined;
}

std::optional<QString> normalizeHostToken(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    QString text = value->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    text = text.toLower();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.endsWith(QLatin1String(".local")))
        text.chop(6);
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        text = pieces.first();
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> normalizeDisplayToken(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString text = prettifyInstanceName(*value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text.toLower();
}

bool isLocalGateway(const std::optional<QString> &lanHost, const std::optional<QString> &tailnetDns,
    const std::optional<QString> &displayName, const std::optional<QString> &serviceName, const LocalIdentity &local)
{
    if (const auto token = normalizeHostToken(lanHost); token && local.hostTokens.contains(*token))
        return true;
    if (const auto token = normalizeHostToken(tailnetDns); token && local.hostTokens.contains(*token))
        return true;
    if (displayName) {
        QString cleaned = prettifyInstanceName(*displayName).trimmed();
        if (!cleaned.isEmpty() && local.displayTokens.contains(cleaned.toLower()))
            return true;
    }
    if (serviceName) {
        static const QRegularExpression gatewaySuffix(QStringLiteral("\\s*-?\\s*gateway$"));
        QString cleaned = prettifyInstanceName(*serviceName);
        cleaned.remove(gatewaySuffix);
        if (const auto token = normalizeHostToken(cleaned); token && local.hostTokens.contains(*token))
            return true;
    }
    return false;
}

QString buildSSHTarget(const QString &user, const QString &host, qint64 port)
{
    QString target = user + QLatin1Char('@') + host;
    if (port != 22)
        target += QLatin1Char(':') + QString::number(port);
    return target;
}

QString bonjourDisplayName(const QMap<QString, QString> &txt, const QString &decodedServiceName)
{
    if (const auto it = txt.constFind(txtDisplayName); it != txt.constEnd()) {
        const QString cleaned = prettifyInstanceName(*it);
        if (!cleaned.isEmpty())
            return cleaned;
    }
    return prettifyServiceName(decodedServiceName);
}

LocalIdentity buildLocalIdentityFast(const std::optional<QString> &displayName)
{
    LocalIdentity identity;
    if (const auto host = normalizeHostToken(QSysInfo::machineHostName()))
        identity.hostTokens.insert(*host);
    if (const auto display = normalizeDisplayToken(displayName))
        identity.displayTokens.insert(*display);
    return identity;
}

LocalIdentity buildLocalIdentitySlow(const std::optional<QString> &displayName)
{
    LocalIdentity identity;
    if (const auto host = normalizeHostToken(QSysInfo::machineHostName()))
        identity.hostTokens.insert(*host);
    if (const auto display = normalizeDisplayToken(displayName))
        identity.displayTokens.insert(*display);
    if (const auto display = normalizeDisplayToken(prettyHostName()))
        identity.displayTokens.insert(*display);
    return identity;
}

QString formatTXT(const QMap<QString, QString> &txt)
{
    QStringList pairs;
    for (auto it = txt.constBegin(); it != txt.constEnd(); ++it) // QMap iterates in key order
        pairs.append(it.key() + QLatin1Char('=') + it.value());
    return pairs.join(QLatin1Char(' '));
}

void sortByDisplayName(QList<DiscoveredGateway> &gateways)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(gateways.begin(), gateways.end(),
        [&collator](const auto &a, const auto &b) { return collator.compare(a.displayName, b.displayName) < 0; });
}

} // namespace vantrel::GatewayRecords
