#include "MenuFakes.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace MenuSessionActionsTests {
QStringList submenuTitles(const MenuModel &menu)
{
    QStringList out;
    for (const auto &r : menu.rows)
        out << (r.isSeparator() ? QStringLiteral("---") : r.title);
    return out;
}

TEST(MenuSessionActionsTests, LevelsAndPatch)
{
    InjectorRig rig;
    auto row = rig.row(QStringLiteral("work"), 1);
    row.thinkingLevel = QStringLiteral("High");
    const auto thinking = rig.injector.actions().buildThinkingMenu(row);
    EXPECT_EQ(submenuTitles(thinking),
        (QStringList { QStringLiteral("Off"), QStringLiteral("Minimal"), QStringLiteral("Low"),
            QStringLiteral("Medium"), QStringLiteral("High") }));
    EXPECT_TRUE(thinking.showsStateColumn);
    EXPECT_EQ(thinking.rows[0].checked, true);
    EXPECT_EQ(thinking.rows[4].checked, false);
    const auto verbose = rig.injector.actions().buildVerboseMenu(row);
    EXPECT_EQ(verbose.rows[1].title, QStringLiteral("Off"));
    EXPECT_EQ(verbose.rows[1].checked, true);

    rig.injector.install(&rig.menu);
    const int before = rig.sessions.calls;
    thinking.rows[1].trigger();
    waitUntil([&] { return rig.sessions.calls > before; });
    EXPECT_EQ(rig.commands.calls, QStringList { QStringLiteral("patch work thinking=minimal verbose=-") });

    // Wrong shapes do nothing.
    rig.injector.actions().patchLevel(MenuSessionActions::SessionLevel::thinking, QStringLiteral("work"));
    rig.injector.actions().patchLevel(
        MenuSessionActions::SessionLevel::verbose, QVariantMap { { QStringLiteral("value"), QStringLiteral("on") } });
    EXPECT_EQ(rig.commands.calls.size(), 1);

    rig.commands.fail = true;
    rig.injector.actions().patchLevel(MenuSessionActions::SessionLevel::verbose,
        QVariantMap { { QStringLiteral("key"), QStringLiteral("work") }, { QStringLiteral("value"), 3 } });
    waitUntil([&] { return !rig.prompts.errors.isEmpty(); });
    EXPECT_EQ(rig.commands.calls.last(), QStringLiteral("patch work thinking=- verbose="));
    EXPECT_TRUE(rig.prompts.errors.first().startsWith(QStringLiteral("Update verbose failed|")));
}

TEST(MenuSessionActionsTests, DestructiveCommandsAskFirst)
{
    InjectorRig rig;
    rig.prompts.answer = false;
    rig.injector.actions().resetSession(QStringLiteral("work"));
    EXPECT_TRUE(rig.commands.calls.isEmpty());
    EXPECT_EQ(rig.prompts.asked.first(),
        QString::fromUtf8("Reset session?|Starts a new session id for \u201cwork\u201d.|Reset"));
    rig.prompts.answer = true;
    rig.injector.actions().compactSession(QStringLiteral("work"));
    rig.injector.actions().deleteSession(QStringLiteral("work"));
    waitUntil([&] { return rig.commands.calls.size() == 2; });
    EXPECT_EQ(rig.commands.calls, (QStringList { QStringLiteral("compact work 400"), QStringLiteral("delete work") }));
    EXPECT_EQ(rig.prompts.asked.last(),
        QString::fromUtf8("Delete session?|Deletes the \u201cwork\u201d entry and archives its transcript.|Delete"));
}

} // namespace MenuSessionActionsTests
