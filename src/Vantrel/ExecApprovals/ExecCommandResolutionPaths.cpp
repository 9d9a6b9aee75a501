#include "Vantrel/ExecApprovals/ExecCommandResolutionPaths.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace vantrel::ExecCommandPaths {

namespace {

bool isUserNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isUserNameCharacter(QChar c)
{
    return isUserNameStart(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
}

bool liesIn(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool liesInDevOrProc(const QString &path)
{
    return liesIn(path, QStringLiteral("/dev")) || liesIn(path, QStringLiteral("/proc"));
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString child(const QString &folder, const QString &name)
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

std::optional<QString> tildeHome(const QString &user, const ExecEnvironment &shellEnv)
{
    if (user.isEmpty()) {
        const QString home = shellEnv.value(QStringLiteral("HOME"));
        if (!home.startsWith(QLatin1Char('/')))
            return std::nullopt;
        return home;
    }
    if (!isUserNameStart(user.at(0)) || !std::all_of(user.cbegin(), user.cend(), isUserNameCharacter))
        return std::nullopt;
    const QByteArray name = QFile::encodeName(user);
    struct passwd entry
    {
    };
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    const QString home = QFile::decodeName(found->pw_dir);
    if (!home.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return home;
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
            current = parentOf(current);
            continue;
        }
        const QString next = child(current, name);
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

bool namesNetwork(const QString &text, const QString &folder)
{
    const auto network = [](const QString &path) {
        return liesIn(path, QStringLiteral("/dev/tcp")) || liesIn(path, QStringLiteral("/dev/udp"));
    };
    const QString absolute = text.startsWith(QLatin1Char('/')) ? text : folder + QLatin1Char('/') + text;
    return network(text) || network(QDir::cleanPath(absolute)) || network(walk(text, folder).path);
}

} // namespace vantrel::ExecCommandPaths
