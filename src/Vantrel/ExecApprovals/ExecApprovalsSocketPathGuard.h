#pragma once
// Makes the place of the approvals socket safe before it is bound and when it is shut down:
// the folder that holds it is a real directory (never a symbolic link), exists and is 0700,
// and whatever sits at the socket path is nothing or a stale socket, which is removed.
// Anything else is refused with an error naming the path and what was found; nothing is
// changed then.

#include <QString>

#include <optional>

namespace vantrel {

enum class ExecApprovalsSocketPathKind { missing, directory, socket, symlink, other };

struct ExecApprovalsSocketPathGuardError
{
    enum class Kind {
        lstatFailed,
        parentPathInvalid,
        socketPathInvalid,
        unlinkFailed,
        createParentDirectoryFailed,
        setParentDirectoryPermissionsFailed
    };
    Kind kind = Kind::lstatFailed;
    QString path;
    int code = 0;
    ExecApprovalsSocketPathKind pathKind = ExecApprovalsSocketPathKind::missing;
    QString message;

    QString description() const;
};

namespace ExecApprovalsSocketPathGuard {
// Each answers the error, or nothing on success.
std::optional<ExecApprovalsSocketPathGuardError> pathKind(const QString &path, ExecApprovalsSocketPathKind *kind);
std::optional<ExecApprovalsSocketPathGuardError> removeExistingSocket(const QString &path);
std::optional<ExecApprovalsSocketPathGuardError> hardenParentDirectory(const QString &socketPath);
QString kindName(ExecApprovalsSocketPathKind kind);
} // namespace ExecApprovalsSocketPathGuard

} // namespace vantrel
