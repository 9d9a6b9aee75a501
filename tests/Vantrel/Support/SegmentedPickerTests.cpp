// The segmented control: one chosen option, `picked` only for the user's clicks, the choice kept
// when the options are given again, and many options wrapping onto rows when asked.
#include "Vantrel/Support/Widgets/SegmentedPicker.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QToolButton>

#include <algorithm>

using namespace vantrel;

namespace SegmentedPickerTests {

SegmentedPicker::Colors testColors()
{
    return { Qt::gray, Qt::black, Qt::lightGray, Qt::blue, Qt::white, Qt::cyan };
}

} // namespace SegmentedPickerTests

TEST(SegmentedPicker, OneOptionIsChosenAndOnlyClicksArePicked)
{
    SegmentedPicker picker(SegmentedPickerTests::testColors());
    QSignalSpy picked(&picker, &SegmentedPicker::picked);
    picker.setOptions({ { QStringLiteral("main"), QStringLiteral("Main") },
        { QStringLiteral("isolated"), QStringLiteral("Isolated") } });
    EXPECT_EQ(picker.optionIds(), QStringList({ QStringLiteral("main"), QStringLiteral("isolated") }));
    EXPECT_EQ(picker.optionTexts(), QStringList({ QStringLiteral("Main"), QStringLiteral("Isolated") }));
    EXPECT_EQ(picker.current(), QString());

    picker.setCurrent(QStringLiteral("main"));
    EXPECT_EQ(picker.current(), QStringLiteral("main"));
    EXPECT_EQ(picked.count(), 0);

    picker.button(QStringLiteral("isolated"))->click();
    EXPECT_EQ(picker.current(), QStringLiteral("isolated"));
    EXPECT_FALSE(picker.button(QStringLiteral("main"))->isChecked());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), QStringLiteral("isolated"));
    EXPECT_EQ(picker.button(QStringLiteral("missing")), nullptr);
}

TEST(SegmentedPicker, NewOptionsKeepTheChoiceWhenItIsStillOffered)
{
    SegmentedPicker picker(SegmentedPickerTests::testColors());
    picker.setOptions({ { QStringLiteral("a"), QStringLiteral("A") }, { QStringLiteral("b"), QStringLiteral("B") } });
    picker.setCurrent(QStringLiteral("b"));
    picker.setOptions({ { QStringLiteral("b"), QStringLiteral("B") }, { QStringLiteral("c"), QStringLiteral("C") } });
    EXPECT_EQ(picker.current(), QStringLiteral("b"));
    EXPECT_EQ(picker.optionIds().size(), 2);
}

// Many options in a narrow row: a wrapping picker continues on further rows, every button whole
// and inside it; one that does not wrap keeps them on one row, as wide as all of them.
TEST(SegmentedPicker, ManyOptionsWrapOntoRowsWithinTheirWidthWhenAsked)
{
    QList<SegmentedPicker::Option> options;
    for (const char *name : { "last", "WhatsApp", "Telegram", "Discord", "Slack", "Signal", "iMessage", "Matrix" })
        options.append({ QString::fromLatin1(name).toLower(), QString::fromLatin1(name) });
    for (const bool wraps : { true, false }) {
        SCOPED_TRACE(wraps ? "wrapping" : "one row");
        SegmentedPicker picker(SegmentedPickerTests::testColors());
        picker.setWraps(wraps);
        picker.setOptions(options);
        picker.show();
        ASSERT_TRUE(test::waitUntil([&] { return picker.isVisible(); }));
        int widest = 0, all = 0;
        for (const QString &id : picker.optionIds()) {
            widest = std::max(widest, picker.button(id)->width());
            all += picker.button(id)->width();
        }
        const int row = picker.button(QStringLiteral("last"))->height();
        // A style sheet's rounding may move a size by a pixel.
        if (wraps)
            EXPECT_LE(picker.minimumSizeHint().width(), widest + 1);
        else
            EXPECT_GE(picker.minimumSizeHint().width(), all - 1);
        EXPECT_EQ(picker.hasHeightForWidth(), wraps);
        if (!wraps)
            continue;
        const int width = all / 3;
        picker.resize(width, picker.heightForWidth(width));
        ASSERT_TRUE(test::waitUntil([&] { return picker.button(QStringLiteral("matrix"))->y() > 0; }));
        EXPECT_GE(picker.height(), 3 * row);
        for (const QString &id : picker.optionIds())
            EXPECT_TRUE(picker.rect().contains(picker.button(id)->geometry())) << id.toStdString();
    }
}
