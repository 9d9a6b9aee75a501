#include "Vantrel/NodeMode/CaptureFiles.h"

#include "VantrelKit/Platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::CaptureFiles {

std::optional<QString> folder(QString *error)
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("vantrel-capture-%1").arg(::geteuid()));
    const QByteArray native = QFile::encodeName(path);
    if (PrivateFolder::ensure(path, {})) {
        if (error)
            *error = QStringLiteral("cannot create the capture folder %1").arg(path);
        return std::nullopt;
    }
    struct stat info
    {
    };
    // lstat: a link planted in its place is not followed.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 077) != 0) {
        if (error)
            *error = QStringLiteral("the capture folder %1 is not private to this user").arg(path);
        return std::nullopt;
    }
    return path;
}

std::optional<QString> newPath(const QString &prefix, const QString &extension, QString *error)
{
    const std::optional<QString> dir = folder(error);
    if (!dir)
        return std::nullopt;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QDir(*dir).filePath(prefix + uuid + extension);
}

void makePrivate(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace vantrel::CaptureFiles
