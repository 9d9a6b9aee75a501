// No style sheet of the app reads a palette role with palette(...): Qt resolves it from the
// application's palette, not from the palette of the window the widget is in, so inside the
// app's dark windows it gave a light desktop's colours (a pure blue link at 2.3:1, a white list
// under near-white words). Sheets that need a palette's colour are made from the widget's own
// (PaletteStyleSheet). The check reads the sources.
#include "AppSources.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

using namespace vantrel;

TEST(StyleSheetPalette, NoSheetReadsTheApplicationsPalette)
{
    // A palette role inside a string: "palette(base)", "palette(highlighted-text)" and so on.
    const QRegularExpression sheetRole(QStringLiteral(R"re("[^"\n]*\bpalette\([a-z-]+\)[^"\n]*")re"));
    QStringList found;
    int read = 0;
    for (const test::SourceFile &source : test::appSources()) {
        ASSERT_TRUE(source.read) << source.path.toStdString();
        ++read;
        auto matches = sheetRole.globalMatch(source.text);
        while (matches.hasNext())
            found << source.path + QStringLiteral(": ") + matches.next().captured(0);
    }
    EXPECT_GT(read, 100) << "the sources were not found under " << test::appSourceRoot().toStdString();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
