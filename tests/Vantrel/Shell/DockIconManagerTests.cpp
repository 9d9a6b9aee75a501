#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/DockIconManager.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {
WindowSnapshot realWindow()
{
    return { true, QSize(400, 300), false, QStringLiteral("QWidgetWindow"), true };
}
} // namespace

TEST(DockIconManager, RealWindowRule)
{
    EXPECT_TRUE(DockIconManager::isRealWindow(realWindow()));
    auto w = realWindow();
    w.visible = false;
    EXPECT_FALSE(DockIconManager::isRealWindow(w));
    w = realWindow();
    w.size = QSize(1, 300);
    EXPECT_FALSE(DockIconManager::isRealWindow(w));
    w = realWindow();
    w.isPanel = true;
    EXPECT_FALSE(DockIconManager::isRealWindow(w));
    w = realWindow();
    w.hasContent = false;
    EXPECT_FALSE(DockIconManager::isRealWindow(w));
    w = realWindow();
    w.className = QStringLiteral("NSPopupMenuWindow");
    EXPECT_FALSE(DockIconManager::isRealWindow(w));
}

TEST(DockIconManager, PolicyFollowsTheSettingAndTheWindows)
{
    auto defaults = std::make_shared<UserDefaults>();
    auto sink = std::make_shared<RecordingDockPresenceSink>();
    QList<WindowSnapshot> windows { { true, QSize(300, 400), true, QStringLiteral("QWidgetWindow"),
        true } }; // a panel only
    DockIconManager manager(defaults, sink, [&] { return windows; });
    ASSERT_TRUE(test::waitUntil([&] { return sink->appliedCount() >= 1; }));
    EXPECT_EQ(sink->policy(), ActivationPolicy::accessory);

    windows << realWindow();
    manager.updateDockVisibility();
    ASSERT_TRUE(test::waitUntil([&] { return sink->policy() == ActivationPolicy::regular; }));
    windows.removeLast();
    manager.updateDockVisibility();
    ASSERT_TRUE(test::waitUntil([&] { return sink->policy() == ActivationPolicy::accessory; }));

    // The setting alone: a change of the defaults is enough, no other event needed.
    defaults->setBool(QStringLiteral("vantrel.showDockIcon"), true);
    ASSERT_TRUE(test::waitUntil([&] { return sink->policy() == ActivationPolicy::regular; }));
    defaults->setBool(QStringLiteral("vantrel.showDockIcon"), false);
    ASSERT_TRUE(test::waitUntil([&] { return sink->policy() == ActivationPolicy::accessory; }));

    // Shown on request until the next update.
    manager.temporarilyShowDock();
    ASSERT_TRUE(test::waitUntil([&] { return sink->policy() == ActivationPolicy::regular; }));
    manager.updateDockVisibility();
    ASSERT_TRUE(test::waitUntil([&] { return sink->policy() == ActivationPolicy::accessory; }));

    // Another suite's change does not trigger an update.
    UserDefaults otherSuite;
    const int before = sink->appliedCount();
    otherSuite.setBool(QStringLiteral("vantrel.showDockIcon"), true);
    test::runPastArmedTimers({ &manager });
    EXPECT_EQ(sink->appliedCount(), before);
}

// Said once each time the app goes back to the tray, whatever else is recomputed meanwhile:
// the memory the closed windows freed is handed back then.
TEST(DockIconManager, SaysWhenTheLastRealWindowWent)
{
    auto defaults = std::make_shared<UserDefaults>();
    auto sink = std::make_shared<RecordingDockPresenceSink>();
    QList<WindowSnapshot> windows;
    DockIconManager manager(defaults, sink, [&] { return windows; });
    QSignalSpy gone(&manager, &DockIconManager::lastRealWindowGone);
    const auto settle = [&] {
        manager.updateDockVisibility();
        test::runPastArmedTimers({ &manager });
    };
    settle();
    EXPECT_EQ(gone.size(), 0); // none was open

    windows << realWindow() << realWindow();
    settle();
    windows.removeLast();
    settle();
    EXPECT_EQ(gone.size(), 0); // one is still open
    windows.removeLast();
    settle();
    settle();
    EXPECT_EQ(gone.size(), 1);

    windows << realWindow();
    settle();
    windows.clear();
    settle();
    EXPECT_EQ(gone.size(), 2);
}

TEST(DockIconManager, SeesRealWidgetWindowsOffscreen)
{
    auto defaults = std::make_shared<UserDefaults>();
    auto sink = std::make_shared<RecordingDockPresenceSink>();
    DockIconManager manager(defaults, sink);
    QWidget window;
    window.resize(320, 240);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return sink->policy() == ActivationPolicy::regular; }));
    window.hide();
    ASSERT_TRUE(test::waitUntil([&] { return sink->policy() == ActivationPolicy::accessory; }));
    QWidget panel(nullptr, Qt::Tool);
    panel.resize(320, 240);
    panel.show();
    test::runPastArmedTimers({ &manager });
    EXPECT_NE(sink->policy(), ActivationPolicy::regular);
}
