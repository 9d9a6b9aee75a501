// No style sheet of the app reads a palette role with palette(...): Qt resolves it from the
// application's palette, not from the palette of the window the widget is in, so inside the
// app's dark windows it gave a light desktop's colours (a pure blue link at 2.3:1, a white list
// under near-white words). Sheets that need a palette's colour are made from the widget's own
// (PaletteStyleSheet). The check reads the sources.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

TEST(StyleSheetPalette, NoSheetReadsTheApplicationsPalette)
{
    const QString root = QStringLiteral(VANTREL_SOURCE_ROOT);
    // A palette role inside a string: "palette(base)", "palette(highlighted-text)" and so on.
    const QRegularExpression sheetRole(QStringLiteral(R"re("[^"\n]*\bpalette\([a-z-]+\)[^"\n]*")re"));
    QStringList found;
    int read = 0;
    QDirIterator files(
        root, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++read;
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = sheetRole.globalMatch(text);
        while (matches.hasNext())
            found << file.fileName().mid(root.size() + 1) + QStringLiteral(": ") + matches.next().captured(0);
    }
    EXPECT_GT(read, 100) << "the sources were not found under " << root.toStdString();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
