#include "Vantrel/Platform/LaunchAgentPlist.h"

#include "Vantrel/Platform/SystemdUnitWords.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Text/DecimalInteger.h"
#include "VantrelKit/Text/NonEmptyText.h"

#include <QFile>

namespace vantrel {

namespace {

constexpr qint64 maxUnitBytes = 1024 * 1024;

std::optional<QString> outputPath(const QString &value)
{
    for (const char *prefix : { "append:", "file:", "truncate:" }) {
        if (value.startsWith(QLatin1String(prefix))) {
            const QString path = value.mid(qsizetype(qstrlen(prefix))).trimmed();
            if (path.isEmpty())
                return std::nullopt;
            // The tool writes % doubled; a path never carries other specifiers.
            return QString(path).replace(QStringLiteral("%%"), QStringLiteral("%"));
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> LaunchAgentPlist::extractFlagString(const QStringList &arguments, const QString &flag)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return nonEmpty(arguments.at(at + 1));
}

std::optional<qint64> LaunchAgentPlist::extractFlagInt(const QStringList &arguments, const QString &flag)
{
    const auto text = extractFlagString(arguments, flag);
    return text ? parseDecimalInteger(*text) : std::nullopt;
}

std::optional<LaunchAgentPlistSnapshot> LaunchAgentPlist::parse(const QByteArray &text)
{
    LaunchAgentPlistSnapshot snapshot;
    bool inService = false;
    bool sawService = false;
    bool environmentBroken = false;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inService = line == QLatin1String("[Service]");
            sawService = sawService || inService;
            continue;
        }
        if (!inService)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("ExecStart")) {
            snapshot.programArguments = SystemdUnitWords::split(value, true).value_or(QStringList());
        } else if (key == QLatin1String("Environment")) {
            const auto words = SystemdUnitWords::split(value, false);
            if (!words) {
                environmentBroken = true;
                continue;
            }
            for (const QString &word : *words) {
                const qsizetype at = word.indexOf(QLatin1Char('='));
                if (at <= 0) {
                    environmentBroken = true;
                    continue;
                }
                snapshot.environment.insert(word.left(at), word.mid(at + 1));
            }
        } else if (key == QLatin1String("StandardOutput")) {
            snapshot.stdoutPath = outputPath(value);
        } else if (key == QLatin1String("StandardError")) {
            snapshot.stderrPath = outputPath(value);
        }
    }
    if (!sawService)
        return std::nullopt;
    // One malformed entry makes the whole environment untrustworthy.
    if (environmentBroken)
        snapshot.environment.clear();
    snapshot.port = extractFlagInt(snapshot.programArguments, QStringLiteral("--port"));
    if (const auto bind = extractFlagString(snapshot.programArguments, QStringLiteral("--bind")))
        snapshot.bind = bind->toLower();
    snapshot.token = nonEmpty(snapshot.environment.value(QStringLiteral("VANTREL_GATEWAY_TOKEN")));
    snapshot.password = nonEmpty(snapshot.environment.value(QStringLiteral("VANTREL_GATEWAY_PASSWORD")));
    return snapshot;
}

std::optional<LaunchAgentPlistSnapshot> LaunchAgentPlist::snapshot(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = PrivateFiles::readAtMost(file, maxUnitBytes + 1);
    if (text.size() > maxUnitBytes)
        return std::nullopt;
    return parse(text);
}

} // namespace vantrel
