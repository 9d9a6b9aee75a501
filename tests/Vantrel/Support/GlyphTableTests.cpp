// Symbol tables: a name resolves in its table or a table it borrows from, a name found nowhere
// is reported (once) and draws nothing, and every name the views ask for by literal resolves.
#include "Vantrel/AccountSettings/Widgets/AccountGlyphs.h"
#include "Vantrel/Chat/Widgets/ChatGlyphs.h"
#include "Vantrel/ChatPanel/Widgets/PanelGlyphs.h"
#include "Vantrel/MainWindow/Widgets/HistoryGlyphs.h"
#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"
#include "Vantrel/Onboarding/Widgets/OnboardingGlyphs.h"
#include "Vantrel/StatusItem/StatusGlyphs.h"
#include "Vantrel/Support/Widgets/GlyphTable.h"
#include "Vantrel/Support/Widgets/SettingsGlyphs.h"
#include "Vantrel/Tasks/Widgets/TasksGlyphs.h"
#include "Vantrel/VoiceSettings/Widgets/VoiceSettingsGlyphs.h"

#include "AppSources.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include <map>

using namespace vantrel;
using namespace Qt::StringLiterals;

namespace GlyphTableTests {

const GlyphTable &base()
{
    static const GlyphTable table(u"test base"_s, [](GlyphTable::Builder &t) {
        t.add("square", "<rect " + GlyphTable::solid() + R"( x="2" y="2" width="20" height="20"/>)");
        t.add("shared", "<rect " + GlyphTable::solid() + R"( x="2" y="2" width="10" height="10"/>)");
    });
    return table;
}

const GlyphTable &own()
{
    static const GlyphTable table(u"test own"_s,
        [](GlyphTable::Builder &t) {
            t.add("disc", "<circle " + GlyphTable::solid() + R"( cx="12" cy="12" r="10"/>)");
            t.cut("disc", R"(<circle cx="12" cy="12" r="4" fill="#000"/>)");
            // Drawn here too: this one wins over the base's.
            t.add("shared", "<rect " + GlyphTable::solid() + R"( x="12" y="12" width="10" height="10"/>)");
        },
        { &base() });
    return table;
}

const GlyphTable &recoloured()
{
    static const GlyphTable table(
        u"test recoloured"_s,
        [](GlyphTable::Builder &t) { t.add("line", "<path " + GlyphTable::outline() + R"( d="M2 12h20"/>)"); }, {},
        GlyphTable::Tint::recolour);
    return table;
}

QColor at(const QPixmap &pixmap, int x, int y)
{
    return pixmap.toImage().pixelColor(x, y);
}

// Every namespace whose names the views pass to it, with the lookup that must find them.
const std::map<QString, std::function<bool(const QString &)>> &lookups()
{
    static const std::map<QString, std::function<bool(const QString &)>> all {
        { u"AccountGlyphs"_s, [](const QString &n) { return AccountGlyphs::table().has(n); } },
        { u"ChatGlyphs"_s, [](const QString &n) { return ChatGlyphs::table().has(n); } },
        { u"PanelGlyphs"_s, [](const QString &n) { return PanelGlyphs::table().has(n); } },
        { u"TasksGlyphs"_s, [](const QString &n) { return TasksGlyphs::table().has(n); } },
        { u"HistoryGlyphs"_s, [](const QString &n) { return HistoryGlyphs::table().has(n); } },
        { u"MainWindowGlyphs"_s, [](const QString &n) { return MainWindowGlyphs::table().has(n); } },
        { u"OnboardingGlyphs"_s, [](const QString &n) { return OnboardingGlyphs::table().has(n); } },
        { u"SettingsGlyphs"_s, [](const QString &n) { return SettingsGlyphs::table().has(n); } },
        { u"VoiceSettingsGlyphs"_s, [](const QString &n) { return VoiceSettingsGlyphs::table().has(n); } },
        { u"StatusGlyphs"_s, [](const QString &n) { return StatusGlyphs::has(n); } },
    };
    return all;
}

// The first argument of the call whose "(" ends at `open`: up to the first comma or closing
// parenthesis outside nested parentheses.
QString firstArgument(const QString &text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return text.mid(open + 1, i - open - 1);
        else if (c == u',' && depth == 1)
            return text.mid(open + 1, i - open - 1);
    }
    return {};
}

} // namespace GlyphTableTests

TEST(GlyphTable, NamesResolveInTheTableThenInTheTablesItBorrowsFrom)
{
    using namespace GlyphTableTests;
    EXPECT_TRUE(own().draws(u"disc"_s));
    EXPECT_FALSE(own().draws(u"square"_s));
    EXPECT_TRUE(own().has(u"square"_s));
    EXPECT_FALSE(base().has(u"disc"_s)); // borrowing goes one way
    EXPECT_EQ(own().names(), QStringList({ u"disc"_s, u"shared"_s }));

    const QPixmap square = own().pixmap(u"square"_s, 24, Qt::red, 1.0);
    ASSERT_FALSE(square.isNull());
    EXPECT_EQ(at(square, 20, 20), QColor(Qt::red));
    // The table's own drawing wins: its "shared" fills the lower right quarter, the base's the upper left.
    const QPixmap shared = own().pixmap(u"shared"_s, 24, Qt::blue, 1.0);
    EXPECT_EQ(at(shared, 18, 18), QColor(Qt::blue));
    EXPECT_EQ(at(shared, 5, 5).alpha(), 0);
    // A cut-out is a hole in the tinted drawing.
    const QPixmap disc = own().pixmap(u"disc"_s, 24, Qt::green, 2.0);
    EXPECT_EQ(disc.size(), QSize(48, 48));
    EXPECT_EQ(disc.devicePixelRatio(), 2.0);
    EXPECT_EQ(at(disc, 24, 24).alpha(), 0);
    EXPECT_EQ(at(disc, 24, 8), QColor(Qt::green));
}

TEST(GlyphTable, ANameFoundNowhereIsReportedOnceAndDrawsNothing)
{
    using namespace GlyphTableTests;
    const QString entry = u"test own: no.such.symbol"_s;
    EXPECT_FALSE(GlyphTable::missedNames().contains(entry));
    EXPECT_FALSE(own().has(u"no.such.symbol"_s)); // asking is not drawing: nothing is reported
    EXPECT_FALSE(GlyphTable::missedNames().contains(entry));

    EXPECT_TRUE(own().pixmap(u"no.such.symbol"_s, 24, Qt::red, 1.0).isNull());
    EXPECT_TRUE(own().icon(u"no.such.symbol"_s, 24, Qt::red, 1.0).isNull());
    EXPECT_EQ(GlyphTable::missedNames().count(entry), 1);

    // A table drawn by recolouring keeps its size for a miss, so rows do not jump.
    const QPixmap blank = recoloured().pixmap(u"no.such.line"_s, 16, Qt::red, 2.0);
    EXPECT_EQ(blank.size(), QSize(32, 32));
    EXPECT_EQ(at(blank, 16, 16).alpha(), 0);
    EXPECT_TRUE(GlyphTable::missedNames().contains(u"test recoloured: no.such.line"_s));
    const QPixmap line = recoloured().pixmap(u"line"_s, 16, Qt::red, 2.0);
    EXPECT_EQ(at(line, 16, 16).red(), 255);
}

TEST(GlyphTable, EveryNameTheViewsAskForByLiteralResolves)
{
    using namespace GlyphTableTests;
    const QRegularExpression call(uR"re(\b(\w+Glyphs)::(pixmap|icon|has|render)\s*\()re"_s);
    const QRegularExpression literal(uR"re(QStringLiteral\("([^"]*)"\)|u"([^"]*)"_s|QLatin1String\("([^"]*)"\))re"_s);
    int checked = 0;
    QStringList unresolved;
    for (const test::SourceFile &source : test::appSources()) {
        ASSERT_TRUE(source.read) << source.path.toStdString();
        const QString &text = source.text;
        for (auto calls = call.globalMatch(text); calls.hasNext();) {
            const QRegularExpressionMatch match = calls.next();
            const auto lookup = lookups().find(match.captured(1));
            if (lookup == lookups().end())
                continue;
            const QString argument = firstArgument(text, match.capturedEnd() - 1);
            for (auto names = literal.globalMatch(argument); names.hasNext();) {
                const QRegularExpressionMatch name = names.next();
                const QString symbol = name.captured(1) + name.captured(2) + name.captured(3);
                ++checked;
                if (!lookup->second(symbol))
                    unresolved << source.path.section(u'/', -2) + u": "_s + match.captured(1) + u" \""_s + symbol
                            + u"\""_s;
            }
        }
    }
    EXPECT_GT(checked, 40); // the scan found the views' calls
    EXPECT_TRUE(unresolved.isEmpty()) << unresolved.join(u'\n').toStdString();
}
