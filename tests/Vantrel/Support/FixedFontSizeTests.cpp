// No text of the app keeps a size fixed in pixels (or points) past the text scale: each such
// size goes through TextScale, so a larger desktop font grows the user's own chat bubble, the
// history and the panel with everything else. The check reads the sources: a font's pixel or
// point size set from a number, and a style sheet's "font-size: Npx", must name TextScale.
// The boxes made for those texts grow with them: under a larger desktop font no text is cut.
#include "AppSources.h"
#include "DesktopFit.h"

#include "Vantrel/MainWindow/Widgets/HistoryRenameSheet.h"
#include "Vantrel/StatusItem/HoverHUDController.h"
#include "Vantrel/StatusItem/Widgets/HoverPanel.h"
#include "Vantrel/Usage/WorkActivityStore.h"
#include "VantrelProtocol/AnyCodable.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QStringList>

#include <functional>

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

TEST(FixedFontSize, BoxesMadeForTheirTextGrowWithALargerDesktopFont)
{
    // Each box shown under the desktop fonts of the desktop check (14 points) and of a laptop set
    // up for reading (16 points); at the made size each keeps its made size.
    const struct
    {
        const char *name;
        std::function<QWidget *()> make;
    } boxes[] = {
        { "the hover panel at work",
            [] {
                auto *activity = new WorkActivityStore;
                activity->setMainSessionKey(QStringLiteral("main"));
                activity->handleJob(QStringLiteral("main"), QStringLiteral("STREAMING"));
                activity->handleTool(QStringLiteral("main"), QStringLiteral("start"), QStringLiteral("Bash"),
                    std::nullopt,
                    protocol::AnyCodable::Object { { QStringLiteral("command"),
                        QStringLiteral("git log --oneline -n 20 -- src/Vantrel/StatusItem and a path long enough to "
                                       "wrap onto a second line") } });
                auto *panel = new HoverPanel(activity);
                activity->setParent(panel);
                panel->refreshContent();
                return static_cast<QWidget *>(panel);
            } },
        { "the rename sheet",
            [] {
                return static_cast<QWidget *>(
                    new HistoryRenameSheet(QStringLiteral("main"), QStringLiteral("Quarterly numbers"), nullptr));
            } },
    };
    const QFont before = QApplication::font();
    for (const int points : { 0, 14, 16 }) {
        QFont font = before;
        if (points > 0)
            font.setPointSize(points);
        QApplication::setFont(font);
        for (const auto &box : boxes) {
            SCOPED_TRACE(testing::Message() << box.name << " at " << points << " pt");
            std::unique_ptr<QWidget> widget(box.make());
            widget->show();
            ASSERT_TRUE(test::waitUntil([&] { return widget->isVisible(); }));
            const QList<test::FitFinding> cut = test::clippedText(widget.get());
            EXPECT_TRUE(cut.isEmpty()) << test::describe(cut).toStdString();
            if (points == 0 && box.name == boxes[0].name) {
                EXPECT_EQ(widget->height(), HoverHUDController::height);
            }
        }
    }
    QApplication::setFont(before);
}
