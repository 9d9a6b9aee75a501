#include "Vantrel/MainWindow/PaletteAction.h"

#include <gtest/gtest.h>

using namespace vantrel;
using A = PaletteAction;

TEST(PaletteAction, RawValuesRoundTripExactly)
{
    for (const A action : PaletteActions::allCases())
        EXPECT_EQ(PaletteActions::fromRawValue(PaletteActions::rawValue(action)), action);
    EXPECT_FALSE(PaletteActions::fromRawValue(QStringLiteral("NewChat")).has_value());
    EXPECT_FALSE(PaletteActions::fromRawValue(QString()).has_value());
    EXPECT_EQ(PaletteActions::shortcutHint(A::newChat), QStringLiteral("Ctrl+N"));
    EXPECT_EQ(PaletteActions::shortcutHint(A::settings), QStringLiteral("Ctrl+,"));
    EXPECT_TRUE(PaletteActions::shortcutHint(A::help).isEmpty());
}

TEST(PaletteAction, FilterMatchesTitlesAndKeywordsAsOnePiece)
{
    struct Case
    {
        const char *query;
        QList<A> expected;
    };
    const Case cases[] = {
        { "", { A::newChat, A::settings, A::help, A::exportChat } },
        { "   \n", { A::newChat, A::settings, A::help, A::exportChat } },
        { "chat", { A::newChat, A::exportChat } },
        { "  NEW CHAT ", { A::newChat } },
        { "chat new", {} },
        { "pref", { A::settings } },
        { "doc", { A::help } },
        { "save", { A::exportChat } },
        { "e", { A::newChat, A::settings, A::help, A::exportChat } },
        { "zzz", {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(PaletteActions::filtered(QString::fromUtf8(c.query)), c.expected) << c.query;
}

TEST(PaletteAction, ReturnRunsTheHighlightedOrLastRow)
{
    EXPECT_EQ(PaletteActions::submitted(QString(), 0), A::newChat);
    EXPECT_EQ(PaletteActions::submitted(QString(), 2), A::help);
    EXPECT_EQ(PaletteActions::submitted(QStringLiteral("chat"), 7), A::exportChat);
    EXPECT_FALSE(PaletteActions::submitted(QStringLiteral("zzz"), 0).has_value());
}
