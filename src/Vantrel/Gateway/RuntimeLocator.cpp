#include "Vantrel/Gateway/RuntimeLocator.h"

#include "Vantrel/Gateway/VersionQuery.h"
#include "VantrelKit/Logging/Logger.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace vantrel {

QString runtimeKindRawValue(RuntimeKind)
{
    return QStringLiteral("node");
}

QString RuntimeVersion::text() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

std::optional<RuntimeVersion> RuntimeVersion::from(const QString &string)
{
    static const QRegularExpression pattern(QStringLiteral("(\\d+)\\.(\\d+)\\.(\\d+)"));
    const auto match = pattern.match(string);
    if (!match.hasMatch())
        return std::nullopt;
    const QStringList pieces = match.captured(0).split(QLatin1Char('.'));
    if (pieces.size() != 3)
        return std::nullopt;
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = pieces[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return RuntimeVersion { numbers[0], numbers[1], numbers[2] };
}

namespace RuntimeLocator {

namespace {

const Logger &logger()
{
    static const Logger instance = Logger::make(QStringLiteral("runtime"));
    return instance;
}

std::optional<QString> findIn(const QString &name, const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QFileInfo info(QDir(folder).filePath(name));
        if (info.isFile() && info.isExecutable())
            return info.filePath();
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<RuntimeLookup> resolve(ToolContext context, QStringList searchPaths)
{
    const QString pathEnv = searchPaths.join(QLatin1Char(':'));
    const auto runtime = findIn(QStringLiteral("node"), searchPaths);
    if (!runtime) {
        RuntimeResolutionError error;
        error.kind = RuntimeResolutionError::Case::notFound;
        error.searchPaths = searchPaths;
        co_return error;
    }
    const QString logName = QStringLiteral("runtime");
    const VersionQueryAnswer answer = co_await VersionQuery::run(context, *runtime, pathEnv, logger(), logName);
    RuntimeResolutionError parseError;
    parseError.kind = RuntimeResolutionError::Case::versionParse;
    parseError.path = *runtime;
    parseError.searchPaths = searchPaths;
    if (!answer.text) {
        parseError.raw = answer.timedOut
            ? QStringLiteral("(no answer within %1 s)").arg(double(context.versionQueryTimeout.count()) / 1000.0)
            : QStringLiteral("(unreadable)");
        co_return parseError;
    }
    const auto version = RuntimeVersion::from(*answer.text);
    if (!version) {
        parseError.raw = *answer.text;
        co_return parseError;
    }
    if (*version < minimumVersion) {
        RuntimeResolutionError error;
        error.kind = RuntimeResolutionError::Case::unsupported;
        error.found = *version;
        error.required = minimumVersion;
        error.path = *runtime;
        error.searchPaths = searchPaths;
        co_return error;
    }
    co_return RuntimeResolution { RuntimeKind::node, *runtime, *version };
}

QString describeFailure(const RuntimeResolutionError &error)
{
    const QString searched = QStringLiteral("PATH searched: ") + error.searchPaths.join(QLatin1Char(':'));
    switch (error.kind) {
    case RuntimeResolutionError::Case::notFound:
        return QStringList { QStringLiteral("vantrel needs Node >=22.16.0 but found no runtime."), searched,
            QStringLiteral("Install Node: ") + QString::fromUtf8(downloadPage) }
            .join(QLatin1Char('\n'));
    case RuntimeResolutionError::Case::unsupported:
        return QStringList { QStringLiteral("Found node ") + error.found.text() + QStringLiteral(" at ") + error.path
                + QStringLiteral(" but need >= ") + error.required.text() + QStringLiteral("."),
            searched, QStringLiteral("Upgrade Node and rerun vantrel.") }
            .join(QLatin1Char('\n'));
    case RuntimeResolutionError::Case::versionParse:
        return QStringList { QStringLiteral("Could not parse node version output \"") + error.raw
                + QStringLiteral("\" from ") + error.path + QStringLiteral("."),
            searched, QStringLiteral("Try reinstalling or pinning a supported version (Node >=22.16.0).") }
            .join(QLatin1Char('\n'));
    }
    return {};
}

} // namespace RuntimeLocator
} // namespace vantrel
