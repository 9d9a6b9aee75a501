// The app asks Qt for the X server's connection in one place only (X11Connection), which answers
// none where there is no server behind the platform: a caller that asked Qt itself read from a
// connection the offscreen platform does not have, and crashed. The check reads the sources.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QStringList>

TEST(X11Connection, OnlyTheHelperAsksQtForTheConnection)
{
    const QString root = QStringLiteral(VANTREL_SOURCE_ROOT);
    const QString helper = QStringLiteral("Vantrel/Support/X11Connection.cpp");
    QStringList found;
    int read = 0;
    QDirIterator files(
        root, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++read;
        const QString path = file.fileName().mid(root.size() + 1);
        if (path != helper && QString::fromUtf8(file.readAll()).contains(QStringLiteral("QX11Application")))
            found << path;
    }
    EXPECT_GT(read, 100) << "the sources were not found under " << root.toStdString();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
