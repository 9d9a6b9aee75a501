#include "Vantrel/ExecApprovals/ExecCommandResolutionPaths.h"

#include "Vantrel/Support/KernelPaths.h"

#include <QDir>
#include <QFile>

#include <pwd.h>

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

bool namesNetwork(const QString &text, const QString &folder)
{
    const auto network = [](const QString &path) {
        return KernelPaths::liesIn(path, QStringLiteral("/dev/tcp"))
            || KernelPaths::liesIn(path, QStringLiteral("/dev/udp"));
    };
    const QString absolute = text.startsWith(QLatin1Char('/')) ? text : folder + QLatin1Char('/') + text;
    return network(text) || network(QDir::cleanPath(absolute)) || network(KernelPaths::walk(text, folder).path);
}

} // namespace vantrel::ExecCommandPaths
