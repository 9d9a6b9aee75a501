#include "AppSources.h"

#include <QDirIterator>
#include <QFile>

namespace vantrel::test {

QString appSourceRoot()
{
    return QStringLiteral(VANTREL_SOURCE_ROOT);
}

QList<SourceFile> appSources()
{
    const QString root = appSourceRoot();
    QList<SourceFile> sources;
    QDirIterator files(
        root, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        const bool opened = file.open(QIODevice::ReadOnly);
        sources.append({ file.fileName().mid(root.size() + 1), QString::fromUtf8(file.readAll()), opened });
    }
    return sources;
}

} // namespace vantrel::test
