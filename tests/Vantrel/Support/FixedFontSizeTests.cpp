// No text of the app keeps a size fixed in pixels (or points) past the text scale: each such
// size goes through TextScale, so a larger desktop font grows the user's own chat bubble, the
// history and the panel with everything else. The check reads the sources: a font's pixel or
// point size set from a number, and a style sheet's "font-size: Npx", must name TextScale.
#include "AppSources.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

using namespace vantrel;

namespace {

// Sizes that follow a box rather than the reading size, or text another program lays out: a
// file, or one call in it.
struct FixedSizeException
{
    QString path;
    QString call; // empty: the whole file
};
const FixedSizeException fixedSizeExceptions[] = {
    // A letter standing in for a missing glyph, filling the icon's square.
    { QStringLiteral("Vantrel/Permissions/Widgets/PermissionRow.cpp"), QStringLiteral("side * 3 / 4") },
    // The wordmark is a logo, drawn at the size its header is made for.
    { QStringLiteral("Vantrel/Onboarding/Widgets/OnboardingChrome.cpp"), QStringLiteral("qRound(fontSize)") },
    // Sizes relative to the label's own font, read just before.
    { QStringLiteral("Vantrel/GeneralPane/Widgets/GeneralSettingsParts.cpp"), QStringLiteral("(base * ") },
    // Pages for the browser, whose own text size setting applies.
    { QStringLiteral("Vantrel/Canvas/CanvasScheme.cpp"), QString() },
    { QStringLiteral("Vantrel/Account/AuthCallbackServer.cpp"), QString() },
};

bool excepted(const QString &path, const QString &call)
{
    for (const FixedSizeException &exception : fixedSizeExceptions) {
        if (exception.path == path && (exception.call.isEmpty() || call.contains(exception.call)))
            return true;
    }
    return false;
}

} // namespace

TEST(FixedFontSize, EveryFixedTextSizeFollowsTheTextScale)
{
    // setPixelSize(...), setPointSize(...) or setPointSizeF(...) with a size that is a number or
    // built from one without the scale; "font-size: 13px" inside a string.
    const QRegularExpression setSize(QStringLiteral(R"re(\bset(?:PixelSize|PointSizeF?)\(([^;]*)\);)re"));
    const QRegularExpression sheetSize(QStringLiteral(R"re("[^"\n]*font-size:\s*\d+(?:\.\d+)?(?:px|pt)[^"\n]*")re"));
    const QRegularExpression fromAnotherFont(QStringLiteral(R"re(\b(?:pointSizeF?|pixelSize)\(\))re"));
    QStringList found;
    int read = 0;
    for (const test::SourceFile &source : test::appSources()) {
        ASSERT_TRUE(source.read) << source.path.toStdString();
        ++read;
        auto calls = setSize.globalMatch(source.text);
        while (calls.hasNext()) {
            const QRegularExpressionMatch call = calls.next();
            const QString size = call.captured(1);
            // A size relative to another font's follows that font; one through the scale grows.
            if (size.contains(QStringLiteral("TextScale::")) || fromAnotherFont.match(size).hasMatch()
                || excepted(source.path, call.captured(0)))
                continue;
            found << source.path + QStringLiteral(": ") + call.captured(0);
        }
        auto sheets = sheetSize.globalMatch(source.text);
        while (sheets.hasNext()) {
            const QString sheet = sheets.next().captured(0);
            if (!excepted(source.path, sheet))
                found << source.path + QStringLiteral(": ") + sheet;
        }
    }
    EXPECT_GT(read, 100) << "the sources were not found under " << test::appSourceRoot().toStdString();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
