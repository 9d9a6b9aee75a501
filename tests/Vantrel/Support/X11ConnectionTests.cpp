// The app asks Qt for the X server's connection in one place only (X11Connection), which answers
// none where there is no server behind the platform: a caller that asked Qt itself read from a
// connection the offscreen platform does not have, and crashed. The check reads the sources.
#include "AppSources.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vantrel;

TEST(X11Connection, OnlyTheHelperAsksQtForTheConnection)
{
    const QString helper = QStringLiteral("Vantrel/Support/X11Connection.cpp");
    QStringList found;
    int read = 0;
    for (const test::SourceFile &source : test::appSources()) {
        ASSERT_TRUE(source.read) << source.path.toStdString();
        ++read;
        if (source.path != helper && source.text.contains(QStringLiteral("QX11Application")))
            found << source.path;
    }
    EXPECT_GT(read, 100) << "the sources were not found under " << test::appSourceRoot().toStdString();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
