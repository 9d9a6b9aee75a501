#include "Vantrel/ExecApprovals/ExecApprovalsSocketPathGuard.h"

#include "VantrelKit/Platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel {

using Error = ExecApprovalsSocketPathGuardError;

QString ExecApprovalsSocketPathGuardError::description() const
{
    const QString kindText = ExecApprovalsSocketPathGuard::kindName(pathKind);
    switch (kind) {
    case Kind::lstatFailed:
        return QStringLiteral("lstat failed for %1 (errno %2)").arg(path).arg(code);
    case Kind::parentPathInvalid:
        return QStringLiteral("socket parent path invalid (%1) at %2").arg(kindText, path);
    case Kind::socketPathInvalid:
        return QStringLiteral("socket path invalid (%1) at %2").arg(kindText, path);
    case Kind::unlinkFailed:
        return QStringLiteral("unlink failed for %1 (errno %2)").arg(path).arg(code);
    case Kind::createParentDirectoryFailed:
        return QStringLiteral("socket parent directory create failed at %1: %2").arg(path, message);
    case Kind::setParentDirectoryPermissionsFailed:
        return QStringLiteral("socket parent directory chmod failed at %1: %2").arg(path, message);
    }
    return {};
}

namespace ExecApprovalsSocketPathGuard {

QString kindName(ExecApprovalsSocketPathKind kind)
{
    switch (kind) {
    case ExecApprovalsSocketPathKind::missing:
        return QStringLiteral("missing");
    case ExecApprovalsSocketPathKind::directory:
        return QStringLiteral("directory");
    case ExecApprovalsSocketPathKind::socket:
        return QStringLiteral("socket");
    case ExecApprovalsSocketPathKind::symlink:
        return QStringLiteral("symlink");
    case ExecApprovalsSocketPathKind::other:
        return QStringLiteral("other");
    }
    return {};
}

std::optional<Error> pathKind(const QString &path, ExecApprovalsSocketPathKind *kind)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        const int code = errno;
        if (code == ENOENT) {
            *kind = ExecApprovalsSocketPathKind::missing;
            return std::nullopt;
        }
        Error error;
        error.kind = Error::Kind::lstatFailed;
        error.path = path;
        error.code = code;
        return error;
    }
    if (S_ISDIR(info.st_mode))
        *kind = ExecApprovalsSocketPathKind::directory;
    else if (S_ISSOCK(info.st_mode))
        *kind = ExecApprovalsSocketPathKind::socket;
    else if (S_ISLNK(info.st_mode))
        *kind = ExecApprovalsSocketPathKind::symlink;
    else
        *kind = ExecApprovalsSocketPathKind::other;
    return std::nullopt;
}

std::optional<Error> removeExistingSocket(const QString &path)
{
    ExecApprovalsSocketPathKind kind = ExecApprovalsSocketPathKind::missing;
    if (auto error = pathKind(path, &kind))
        return error;
    if (kind == ExecApprovalsSocketPathKind::missing)
        return std::nullopt;
    if (kind == ExecApprovalsSocketPathKind::socket) {
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
            Error error;
            error.kind = Error::Kind::unlinkFailed;
            error.path = path;
            error.code = errno;
            return error;
        }
        return std::nullopt;
    }
    Error error;
    error.kind = Error::Kind::socketPathInvalid;
    error.path = path;
    error.pathKind = kind;
    return error;
}

std::optional<Error> hardenParentDirectory(const QString &socketPath)
{
    const QString parent = QFileInfo(socketPath).absolutePath();
    ExecApprovalsSocketPathKind kind = ExecApprovalsSocketPathKind::missing;
    if (auto error = pathKind(parent, &kind))
        return error;
    if (kind != ExecApprovalsSocketPathKind::missing && kind != ExecApprovalsSocketPathKind::directory) {
        Error error;
        error.kind = Error::Kind::parentPathInvalid;
        error.path = parent;
        error.pathKind = kind;
        return error;
    }
    if (PrivateFolder::ensure(parent, {})) {
        Error error;
        error.kind = Error::Kind::createParentDirectoryFailed;
        error.path = parent;
        error.message = QStringLiteral("cannot create the folder");
        return error;
    }
    if (::chmod(QFile::encodeName(parent).constData(), 0700) != 0) {
        Error error;
        error.kind = Error::Kind::setParentDirectoryPermissionsFailed;
        error.path = parent;
        error.message = QString::fromLocal8Bit(std::strerror(errno));
        return error;
    }
    return std::nullopt;
}

} // namespace ExecApprovalsSocketPathGuard

} // namespace vantrel
