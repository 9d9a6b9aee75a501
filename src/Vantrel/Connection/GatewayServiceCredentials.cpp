#include "GatewayServiceCredentials.h"

#include <QDir>
#include <QFile>

namespace vantrel::GatewayServiceUnit {

namespace {

constexpr qint64 maxUnitBytes = 256 * 1024;

// Splits the value of an Environment= line into assignments: blank-separated, each either
// bare or in double quotes (with backslash escapes).
QStringList assignments(const QString &value)
{
    QStringList out;
    QString current;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < value.size()) {
                current += value.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c.isSpace()) {
            if (any || !current.isEmpty())
                out << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        out << current;
    return out;
}

} // namespace

QString unitPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/systemd/user/ai.vantrel.gateway.service");
}

std::optional<GatewayServiceCredentials> readCredentials(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxUnitBytes)
        return std::nullopt;
    GatewayServiceCredentials credentials;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(QLatin1String("Environment=")))
            continue;
        for (const QString &assignment : assignments(line.mid(12))) {
            const qsizetype eq = assignment.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            const QString key = assignment.left(eq);
            const QString value = assignment.mid(eq + 1);
            if (key == QLatin1String("VANTREL_GATEWAY_TOKEN"))
                credentials.token = value;
            else if (key == QLatin1String("VANTREL_GATEWAY_PASSWORD"))
                credentials.password = value;
        }
    }
    return credentials;
}

} // namespace vantrel::GatewayServiceUnit
