// The app's global keys on a Wayland session: the chat's hot key and push-to-talk's triggers
// through the desktop's shortcuts, bound as one set by the GlobalShortcuts portal (a stand-in on
// a private bus: see StandInShortcutServices.h for why), and the commands that stand in where
// the desktop has no shortcut service.
#include "Vantrel/PushToTalk/VoicePushToTalkHotkeys.h"
#include "Vantrel/Shell/DesktopShortcutHotkeyBackend.h"
#include "Vantrel/Shell/DesktopShortcutTexts.h"
#include "Vantrel/Shell/DesktopShortcuts.h"
#include "Vantrel/Shell/GlobalHotkey.h"

#include "../Platform/StandInShortcutServices.h"
#include "MissingTool.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::waitUntil;

namespace {

struct PortalDesktop
{
    explicit PortalDesktop(const QString &name, bool publishPortal = true)
        : m_name(name)
    {
        if (bus.address.isEmpty())
            return;
        server = QDBusConnection::connectToBus(bus.address, name + QStringLiteral("-server"));
        client = QDBusConnection::connectToBus(bus.address, name + QStringLiteral("-client"));
        portal = std::make_unique<vantrel::test::StandInGlobalShortcutsPortal>(server);
        published = !publishPortal || portal->publish();
    }
    ~PortalDesktop()
    {
        shortcuts.reset();
        portal.reset();
        QDBusConnection::disconnectFromBus(m_name + QStringLiteral("-server"));
        QDBusConnection::disconnectFromBus(m_name + QStringLiteral("-client"));
    }
    bool ready() const { return server.isConnected() && client.isConnected() && published; }

    DesktopShortcuts &start(const QString &program = QStringLiteral("/usr/bin/Vantrel"))
    {
        DesktopShortcuts::Dependencies deps;
        const QDBusConnection connection = client;
        deps.findService = [connection]() { return DesktopShortcutService::find(connection, 2000); };
        deps.program = program;
        shortcuts = std::make_unique<DesktopShortcuts>(std::move(deps));
        return *shortcuts;
    }

    vantrel::test::PrivateSessionBus bus;
    QDBusConnection server { QString() };
    QDBusConnection client { QString() };
    std::unique_ptr<vantrel::test::StandInGlobalShortcutsPortal> portal;
    std::unique_ptr<DesktopShortcuts> shortcuts;
    bool published = false;

private:
    QString m_name;
};

} // namespace

TEST(DesktopShortcuts, HotKeyAndPushToTalkAreOneBindingAndPressesReachTheirTriggers)
{
    PortalDesktop desktop(QStringLiteral("keys"));
    if (!desktop.ready())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    desktop.portal->triggers = { { DesktopShortcuts::toggleChat, QStringLiteral("Alt+Space") },
        { DesktopShortcuts::pushToTalkHold, QStringLiteral("Right Alt") },
        { DesktopShortcuts::pushToTalk, QStringLiteral("Ctrl+J") } };
    DesktopShortcuts &shortcuts = desktop.start();

    // The app's hot key, as the composition root makes it.
    const DesktopShortcutRoutes hotkeyRoutes = GlobalHotkey::desktopRoutes();
    GlobalHotkey hotkey(GlobalHotkey::makePlatformBackend(&shortcuts, &hotkeyRoutes));
    int chats = 0;
    int windows = 0;
    hotkey.registerHandler([&] { ++chats; });
    hotkey.registerMainWindowHandler([&] { ++windows; });
    EXPECT_TRUE(hotkey.isRegistered());

    // Push-to-talk's triggers over their own backend, with recorded actions.
    const DesktopShortcutRoutes pushToTalkRoutes = VoicePushToTalkKeys::desktopRoutes();
    const std::unique_ptr<HotkeyBackend> pushToTalkKeys
        = GlobalHotkey::makePlatformBackend(&shortcuts, &pushToTalkRoutes);
    QStringList calls;
    bool active = false;
    VoicePushToTalkHotkey hold(pushToTalkKeys.get(),
        { [&]() -> QCoro::Task<void> {
             calls << QStringLiteral("hold begin");
             co_return;
         },
            [&]() -> QCoro::Task<void> {
                calls << QStringLiteral("hold end");
                co_return;
            } });
    VoicePushToTalkShortcut toggle(pushToTalkKeys.get(),
        { [&] { return active; },
            [&]() -> QCoro::Task<void> {
                calls << QStringLiteral("toggle begin");
                active = true;
                co_return;
            },
            [&]() -> QCoro::Task<void> {
                calls << QStringLiteral("toggle end");
                active = false;
                co_return;
            } });
    hold.setIgnoreTestRun(true);
    toggle.setIgnoreTestRun(true);
    hold.setEnabled(true);
    toggle.setEnabled(true);

    // All of it in one binding, so the desktop asks the user once, in the catalog's order.
    ASSERT_TRUE(waitUntil([&] { return shortcuts.isBound(DesktopShortcuts::pushToTalk); }));
    EXPECT_EQ(shortcuts.service(), DesktopShortcuts::Service::portal);
    ASSERT_EQ(desktop.portal->bindings.size(), 1);
    EXPECT_EQ(desktop.portal->ids(0),
        (QStringList { DesktopShortcuts::toggleChat, DesktopShortcuts::openMainWindow, DesktopShortcuts::pushToTalkHold,
            DesktopShortcuts::pushToTalk }));
    EXPECT_EQ(shortcuts.trigger(DesktopShortcuts::toggleChat), QStringLiteral("Alt+Space"));
    EXPECT_EQ(DesktopShortcutTexts::pushToTalk(&shortcuts).text,
        QStringLiteral("Hold Right Alt to talk, or press Ctrl+J to start and stop talking. The desktop keeps these "
                       "shortcuts: change them in its keyboard settings.\nVantrel opens the voice overlay and plays "
                       "your trigger sound as soon as listening begins."));
    EXPECT_TRUE(DesktopShortcutTexts::pushToTalk(&shortcuts).commands.isEmpty());

    const QString session = desktop.portal->sessions.last();
    desktop.portal->press(session, DesktopShortcuts::toggleChat);
    desktop.portal->release(session, DesktopShortcuts::toggleChat);
    desktop.portal->press(session, DesktopShortcuts::openMainWindow);
    ASSERT_TRUE(waitUntil([&] { return chats == 1 && windows == 1; }));

    // The held key: down begins, up ends.
    desktop.portal->press(session, DesktopShortcuts::pushToTalkHold);
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
    desktop.portal->release(session, DesktopShortcuts::pushToTalkHold);
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
    // The toggle: one press starts, the next stops (Ctrl+J and Super+J are one shortcut, so a
    // press is handled once).
    desktop.portal->press(session, DesktopShortcuts::pushToTalk);
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 3 && !toggle.isHandlingPress(); }));
    desktop.portal->press(session, DesktopShortcuts::pushToTalk);
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 4 && !toggle.isHandlingPress(); }));
    EXPECT_EQ(calls,
        (QStringList { QStringLiteral("hold begin"), QStringLiteral("hold end"), QStringLiteral("toggle begin"),
            QStringLiteral("toggle end") }));
    EXPECT_EQ(chats, 1);

    // Push-to-talk switched off: its keys go back to the desktop in one new binding.
    hold.setEnabled(false);
    toggle.setEnabled(false);
    ASSERT_TRUE(waitUntil(
        [&] { return desktop.portal->bindings.size() == 2 && !shortcuts.isBound(DesktopShortcuts::pushToTalk); }));
    EXPECT_EQ(desktop.portal->ids(1), (QStringList { DesktopShortcuts::toggleChat, DesktopShortcuts::openMainWindow }));
    EXPECT_TRUE(desktop.portal->isClosed(session));
    vantrel::test::runPastArmedTimers({ &shortcuts });
    EXPECT_EQ(desktop.portal->bindings.size(), 2);
}

TEST(DesktopShortcuts, ARefusedBindingIsSaidAndAskedAgainOnlyWhenTheKeysChange)
{
    PortalDesktop desktop(QStringLiteral("refused"));
    if (!desktop.ready())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    desktop.portal->bindResponse = 1; // the user closed the desktop's dialog
    DesktopShortcuts &shortcuts = desktop.start();
    const DesktopShortcutRoutes routes = GlobalHotkey::desktopRoutes();
    GlobalHotkey hotkey(GlobalHotkey::makePlatformBackend(&shortcuts, &routes));
    hotkey.registerHandler([] {});
    ASSERT_TRUE(waitUntil([&] { return shortcuts.bindingRefused(); }));
    EXPECT_FALSE(shortcuts.isBound(DesktopShortcuts::toggleChat));
    EXPECT_TRUE(DesktopShortcutTexts::appShortcuts(shortcuts).text.startsWith(
        QStringLiteral("The desktop did not take Vantrel\u2019s shortcuts.")));
    vantrel::test::runPastArmedTimers({ &shortcuts });
    EXPECT_EQ(desktop.portal->bindings.size(), 1);

    desktop.portal->bindResponse = 0;
    hotkey.registerMainWindowHandler([] {});
    ASSERT_TRUE(waitUntil([&] { return shortcuts.isBound(DesktopShortcuts::openMainWindow); }));
    EXPECT_FALSE(shortcuts.bindingRefused());
    EXPECT_EQ(desktop.portal->bindings.size(), 2);
    // No key given yet: the text says which shortcut to give one.
    EXPECT_EQ(DesktopShortcutTexts::appShortcuts(shortcuts).text,
        QStringLiteral("Give \u201cOpen or close the chat panel\u201d a key to open the chat panel from anywhere. The "
                       "desktop keeps these shortcuts: change them in its keyboard settings."));
}

TEST(DesktopShortcuts, WithoutAServiceTheSettingsGiveTheCommandsToBind)
{
    PortalDesktop desktop(QStringLiteral("none"), false); // a desktop with no shortcut service (GNOME 43)
    if (!desktop.ready())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    // On a loaded machine the search was seen to end before start() returned: where it ends is
    // what this test is about, not the moment in between.
    DesktopShortcuts &shortcuts = desktop.start(QStringLiteral("/opt/Vantrel Apps/Vantrel"));
    ASSERT_TRUE(waitUntil([&] { return shortcuts.service() == DesktopShortcuts::Service::none; }));

    const DesktopShortcutRoutes routes = GlobalHotkey::desktopRoutes();
    GlobalHotkey hotkey(GlobalHotkey::makePlatformBackend(&shortcuts, &routes));
    hotkey.registerHandler([] {});
    EXPECT_FALSE(hotkey.isRegistered());

    const DesktopShortcutTexts::Note app = DesktopShortcutTexts::appShortcuts(shortcuts);
    EXPECT_TRUE(app.text.startsWith(QStringLiteral("This desktop has no global shortcut service")));
    ASSERT_EQ(app.commands.size(), 2);
    EXPECT_EQ(app.commands[0].command, QStringLiteral("'/opt/Vantrel Apps/Vantrel' --toggle-chat"));
    EXPECT_EQ(app.commands[1].command, QStringLiteral("'/opt/Vantrel Apps/Vantrel'"));

    const DesktopShortcutTexts::Note pushToTalk = DesktopShortcutTexts::pushToTalk(&shortcuts);
    EXPECT_TRUE(pushToTalk.text.contains(QStringLiteral("the first press starts talking, the next press stops")));
    ASSERT_EQ(pushToTalk.commands.size(), 1);
    EXPECT_EQ(pushToTalk.commands[0].command, QStringLiteral("'/opt/Vantrel Apps/Vantrel' --push-to-talk"));
    // No command can hold a key.
    EXPECT_TRUE(shortcuts.fallbackCommand(DesktopShortcuts::pushToTalkHold).isEmpty());
    // On X11 the app grabs its keys itself.
    EXPECT_TRUE(DesktopShortcutTexts::pushToTalk(nullptr).text.startsWith(
        QStringLiteral("Hold Right Alt to talk, or press Ctrl+J to start and stop talking.\n")));
}
