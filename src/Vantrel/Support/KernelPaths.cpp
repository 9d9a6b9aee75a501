#include "Vantrel/Support/KernelPaths.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace vantrel::KernelPaths {

namespace {

bool liesInDevOrProc(const QString &path)
{
    return liesIn(path, QStringLiteral("/dev")) || liesIn(path, QStringLiteral("/proc"));
}

QString walkedParent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString walkedChild(const QString &folder, const QString &name)
{
    return folder == QStringLiteral("/") ? QLatin1Char('/') + name : folder + QLatin1Char('/') + name;
}

QStringList componentsOf(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

std::optional<QString> readLink(const QString &path)
{
    std::vector<char> buffer(4096);
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), buffer.data(), buffer.size());
    if (size <= 0 || size_t(size) >= buffer.size())
        return std::nullopt;
    return QFile::decodeName(QByteArray(buffer.data(), qsizetype(size)));
}

} // namespace

bool liesIn(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

KernelPath walk(const QString &path, const QString &folder)
{
    KernelPath result;
    QStringList pending = componentsOf(path);
    if (!path.startsWith(QLatin1Char('/')))
        pending = componentsOf(folder) + pending;
    QString current = QStringLiteral("/");
    bool missing = false;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (name == QStringLiteral("."))
            continue;
        if (name == QStringLiteral("..")) {
            current = walkedParent(current);
            continue;
        }
        const QString next = walkedChild(current, name);
        if (missing) {
            current = next;
            continue;
        }
        struct stat info
        {
        };
        if (::lstat(QFile::encodeName(next).constData(), &info) != 0) {
            missing = true;
            current = next;
            result.throughDevOrProc = result.throughDevOrProc || liesInDevOrProc(current);
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            const std::optional<QString> target = readLink(next);
            // A descriptor's link in /proc ("pipe:[...]") leads nowhere a path can name.
            if (!target || ++links > 40) {
                missing = true;
                current = next;
                result.throughDevOrProc = result.throughDevOrProc || liesInDevOrProc(current);
                continue;
            }
            if (target->startsWith(QLatin1Char('/')))
                current = QStringLiteral("/");
            pending = componentsOf(*target) + pending;
            continue;
        }
        current = next;
        result.throughDevOrProc = result.throughDevOrProc || liesInDevOrProc(current);
        // Only a folder has components below it.
        if (!S_ISDIR(info.st_mode) && !pending.isEmpty())
            missing = true;
    }
    result.path = current;
    result.exists = !missing;
    return result;
}

bool isRegularFile(const KernelPath &path)
{
    struct stat info
    {
    };
    return path.exists && !path.throughDevOrProc && ::stat(QFile::encodeName(path.path).constData(), &info) == 0
        && S_ISREG(info.st_mode);
}

bool isSearchFolder(const QString &entry)
{
    return entry.startsWith(QLatin1Char('/')) && !walk(entry, QStringLiteral("/")).throughDevOrProc;
}

QStringList searchFoldersOnly(QStringList entries)
{
    entries.removeIf([](const QString &entry) { return !isSearchFolder(entry); });
    return entries;
}

} // namespace vantrel::KernelPaths
