#include "Vantrel/Platform/SystemPrograms.h"

#include <QFileInfo>

namespace vantrel::SystemPrograms {

std::optional<QString> find(const QString &name)
{
    static const char *const folders[] = { "/usr/bin", "/bin", "/usr/sbin", "/sbin" };
    for (const char *folder : folders) {
        const QFileInfo info(QString::fromUtf8(folder) + QLatin1Char('/') + name);
        if (info.isFile() && info.isExecutable())
            return info.filePath();
    }
    return std::nullopt;
}

} // namespace vantrel::SystemPrograms
