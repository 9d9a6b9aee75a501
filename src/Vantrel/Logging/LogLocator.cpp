#include "LogLocator.h"

#include "VantrelKit/Logging/LogFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace vantrel::LogLocator {

QString logDir()
{
    const QString fromEnv = qEnvironmentVariable("VANTREL_LOG_DIR");
    // Not a fixed folder under /tmp: another user could create it first. The default is the
    // per-user folder the gateway service writes its output to.
    return fromEnv.isEmpty() ? LogFolder::path() : fromEnv;
}

void ensureLogDirExists()
{
    LogFolder::ensure();
}

std::optional<QString> bestLogFile()
{
    ensureLogDirExists();
    const QDir dir(logDir());
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::optional<QFileInfo> best;
    for (const auto &entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')) || !name.startsWith(QLatin1String("vantrel"))
            || entry.suffix() != QLatin1String("log"))
            continue;
        if (!best) {
            best = entry;
            continue;
        }
        const QDateTime candidate = entry.lastModified();
        const QDateTime current = best->lastModified();
        if (candidate.isValid() && (!current.isValid() || candidate > current))
            best = entry;
    }
    if (!best)
        return std::nullopt;
    return best->filePath();
}

} // namespace vantrel::LogLocator
