// Alt+Space on a real X desktop whose window manager (openbox) holds it for its window menu: the
// grab is refused, and the General pane says so and offers the commands to bind instead. Runs on
// a desktop of its own (X11TrayDesktop).

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Platform/X11HotkeyBackend.h"
#include "Vantrel/Shell/GlobalHotkey.h"
#include "Vantrel/Shell/Widgets/DesktopShortcutNoteView.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include "../Support/GeneralPanePreview.h"
#include "../Support/X11TrayDesktop.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

TEST(GlobalHotkeyX11Side, AltSpaceHeldByTheWindowManagerIsToldInTheGeneralPane)
{
    if (!onTraySide())
        GTEST_SKIP() << "started by GlobalHotkeyX11.* on its own X server";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    std::unique_ptr<X11HotkeyBackend> backend = X11HotkeyBackend::connect();
    ASSERT_NE(backend, nullptr);
    GlobalHotkey hotkey(std::move(backend));
    SharedInstance<GlobalHotkey>::Scoped installed(hotkey);
    // openbox takes Alt+Space for its window menu as it starts; the grab is tried until then.
    ASSERT_TRUE(waitUntil(
        [&] {
            hotkey.unregister();
            hotkey.registerHandler([] {});
            return hotkey.isRefused();
        },
        30000))
        << "Alt+Space was not refused: is openbox running?";

    KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
    auto defaults = std::make_shared<UserDefaults>();
    AppState state(true);
    AuthStore auth(defaults);
    GeneralSettings pane(generalPanePreview(state, auth, defaults));
    pane.setPalette(VantrelTheme::palette());
    pane.resize(680, 760);
    pane.show();
    ASSERT_TRUE(waitUntil([&] { return pane.windowHandle() && pane.windowHandle()->isExposed(); }, 30000));
    ASSERT_NE(pane.shortcutsSection(), nullptr);
    EXPECT_TRUE(pane.shortcutsSection()->isVisible());
    EXPECT_TRUE(pane.shortcutsNote()->textLabel()->text().contains(QStringLiteral("already uses Alt+Space")));
    EXPECT_EQ(pane.shortcutsNote()->commandFields().size(), 2);
    if (const QByteArray dir = qgetenv("VANTREL_TEST_SHOTS"); !dir.isEmpty()) {
        pane.findChild<QScrollArea *>()->ensureWidgetVisible(pane.shortcutsSection());
        QCoreApplication::processEvents();
        pane.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("general-alt-space-held.png")));
    }
}

TEST(GlobalHotkeyX11, AltSpaceHeldByTheWindowManagerIsToldInTheGeneralPane)
{
    if (onTraySide())
        GTEST_SKIP() << "the tray's side runs the other test";
    runOnTrayDesktop(QStringLiteral("GlobalHotkeyX11Side.AltSpaceHeldByTheWindowManagerIsToldInTheGeneralPane"), true);
}
