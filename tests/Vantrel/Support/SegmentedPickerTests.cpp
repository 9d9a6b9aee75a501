// The segmented control: one chosen option, `picked` only for the user's clicks, and the choice
// kept when the options are given again.
#include "Vantrel/Support/Widgets/SegmentedPicker.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QToolButton>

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
