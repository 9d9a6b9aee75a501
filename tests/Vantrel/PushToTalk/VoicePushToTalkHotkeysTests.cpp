// Push-to-talk's triggers: the Right Alt hold and the Ctrl+J / Super+J toggle, over a hot key
// backend that records what it was asked (the logic), and over the real X11 backend under a
// virtual X server driven through XTEST (the grabs and the raw key watch).

#include "Vantrel/Platform/X11HotkeyBackend.h"
#include "Vantrel/PushToTalk/VoicePushToTalkHotkeys.h"

#include "MissingTool.h"
#include "TestSupport.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

using namespace vantrel;

namespace {

void pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Stands for the display's key grabs, which a test run never makes: it records the requests
// and lets the test press the keys.
class RecordingHotkeyBackend final : public HotkeyBackend
{
public:
    QMap<QString, std::pair<HotkeyChord, std::function<void()>>> chords;
    std::function<void(bool)> held;
    quint32 heldKeysym = 0;
    int chordGrabs = 0;
    int watches = 0;

    bool grab(std::function<void()>) override { return true; }
    void ungrab() override { }
    bool grabChord(const QString &name, HotkeyChord chord, std::function<void()> pressed) override
    {
        ++chordGrabs;
        chords.insert(name, { chord, std::move(pressed) });
        return true;
    }
    void ungrabChord(const QString &name) override { chords.remove(name); }
    bool watchHeldKey(quint32 keysym, std::function<void(bool)> changed) override
    {
        ++watches;
        heldKeysym = keysym;
        held = std::move(changed);
        return true;
    }
    void unwatchHeldKey() override { held = nullptr; }
    void press(const QString &name)
    {
        if (chords.contains(name))
            chords[name].second();
    }
};

QCoro::Task<void> nextTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

} // namespace

TEST(VoicePushToTalkHotkey, RightAltHoldBeginsOnceAndReleaseEnds)
{
    RecordingHotkeyBackend backend;
    QStringList calls;
    VoicePushToTalkHotkey hotkey(&backend,
        { [&]() -> QCoro::Task<void> {
             calls << QStringLiteral("begin");
             co_return;
         },
            [&]() -> QCoro::Task<void> {
                calls << QStringLiteral("end");
                co_return;
            } });
    hotkey.setEnabled(true); // a test run: nothing is watched
    EXPECT_FALSE(hotkey.isMonitoring());
    hotkey.setIgnoreTestRun(true);
    hotkey.setEnabled(true);
    hotkey.setEnabled(true);
    EXPECT_EQ(backend.watches, 1);
    EXPECT_EQ(backend.heldKeysym, VoicePushToTalkHotkey::keysymRightAlt);

    backend.held(true);
    backend.held(true); // repeated reports of the same state change nothing
    pump();
    EXPECT_EQ(calls, QStringList { QStringLiteral("begin") });
    backend.held(false);
    pump();
    EXPECT_EQ(calls, (QStringList { QStringLiteral("begin"), QStringLiteral("end") }));

    // Switching off while held clears the hold without ending the capture.
    backend.held(true);
    pump();
    hotkey.setEnabled(false);
    EXPECT_FALSE(hotkey.isActive());
    EXPECT_FALSE(backend.held);
    EXPECT_EQ(calls.size(), 3);
}

TEST(VoicePushToTalkShortcut, ChordsToggleAndASecondPressWhileStartingEndsTheCapture)
{
    RecordingHotkeyBackend backend;
    bool active = false;
    QStringList calls;
    VoicePushToTalkShortcut shortcut(&backend,
        { [&] { return active; },
            [&]() -> QCoro::Task<void> {
                calls << QStringLiteral("begin");
                co_await nextTurn(); // the permission check and the recognizer start take a while
                active = true;
            },
            [&]() -> QCoro::Task<void> {
                calls << QStringLiteral("end");
                active = false;
                co_return;
            } });
    shortcut.setIgnoreTestRun(true);
    shortcut.setEnabled(true);
    shortcut.setEnabled(true);
    EXPECT_EQ(backend.chordGrabs, 2);
    ASSERT_TRUE(backend.chords.contains(VoicePushToTalkShortcut::controlJ));
    EXPECT_EQ(backend.chords[VoicePushToTalkShortcut::controlJ].first.modifier, HotkeyChord::Modifier::control);
    EXPECT_EQ(backend.chords[VoicePushToTalkShortcut::superJ].first.modifier, HotkeyChord::Modifier::super);
    EXPECT_EQ(backend.chords[VoicePushToTalkShortcut::superJ].first.keysym, 0x6aU);

    backend.press(VoicePushToTalkShortcut::controlJ);
    pump();
    ASSERT_TRUE(test::waitUntil([&] { return !shortcut.isHandlingPress(); }));
    EXPECT_EQ(calls, QStringList { QStringLiteral("begin") });
    backend.press(VoicePushToTalkShortcut::superJ); // Super+J acts alike: it ends the capture
    ASSERT_TRUE(test::waitUntil([&] { return calls.size() == 2 && !shortcut.isHandlingPress(); }));
    EXPECT_EQ(calls.last(), QStringLiteral("end"));

    // Two quick presses: one begin, and the second press ends what the first starts.
    backend.press(VoicePushToTalkShortcut::controlJ);
    backend.press(VoicePushToTalkShortcut::controlJ);
    pump();
    ASSERT_TRUE(test::waitUntil([&] { return !shortcut.isHandlingPress(); }));
    EXPECT_EQ(calls,
        (QStringList {
            QStringLiteral("begin"), QStringLiteral("end"), QStringLiteral("begin"), QStringLiteral("end") }));

    shortcut.setEnabled(false);
    EXPECT_TRUE(backend.chords.isEmpty());
}

namespace {

// Sends key events to the X server the way a keyboard would, through XTEST.
class Keyboard
{
public:
    Keyboard()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_symbols(xcb_key_symbols_alloc(m_connection))
    {
    }
    ~Keyboard()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    void key(quint32 keysym, bool down)
    {
        xcb_keycode_t *found = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = found ? found[0] : 0;
        std::free(found);
        xcb_test_fake_input(
            m_connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    void tap(std::initializer_list<quint32> keysyms)
    {
        for (const quint32 keysym : keysyms)
            key(keysym, true);
        for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
            key(*it, false);
    }

private:
    xcb_connection_t *m_connection;
    xcb_key_symbols_t *m_symbols;
};

// The virtual X server resets when its last client leaves, and refuses connections meanwhile:
// connect again for a moment.
std::unique_ptr<X11HotkeyBackend> connectBackend()
{
    std::unique_ptr<X11HotkeyBackend> backend;
    test::waitUntil(
        [&] {
            backend = X11HotkeyBackend::connect();
            return backend != nullptr;
        },
        3000);
    return backend;
}

constexpr quint32 keyJ = 0x006a;
constexpr quint32 controlL = 0xffe3;
constexpr quint32 superL = 0xffeb;
constexpr quint32 altL = 0xffe9;
constexpr quint32 altR = 0xffea;
constexpr quint32 space = 0x0020;
constexpr quint32 numLock = 0xff7f;
constexpr quint32 shiftL = 0xffe1;

} // namespace

// Named X11 grabs: each chord reaches its own handler, with and without the lock keys, and
// the chat's Alt+Space keeps working beside them.
TEST(X11Hotkey, PushToTalkChordsAreDispatchedByTheKeyThatFired)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        VANTREL_MISSING_TOOL() << "no X display (the suite runs this under xvfb-run)";
    auto backend = connectBackend();
    ASSERT_TRUE(backend);
    int chat = 0;
    int control = 0;
    int super = 0;
    ASSERT_TRUE(backend->grab([&] { ++chat; }));
    ASSERT_TRUE(backend->grabChord(QStringLiteral("c"), { HotkeyChord::Modifier::control, keyJ }, [&] { ++control; }));
    ASSERT_TRUE(backend->grabChord(QStringLiteral("s"), { HotkeyChord::Modifier::super, keyJ }, [&] { ++super; }));

    Keyboard keyboard;
    keyboard.tap({ controlL, keyJ });
    ASSERT_TRUE(test::waitUntil([&] { return control == 1; }, 3000));
    keyboard.tap({ superL, keyJ });
    ASSERT_TRUE(test::waitUntil([&] { return super == 1; }, 3000));
    keyboard.tap({ altL, space });
    ASSERT_TRUE(test::waitUntil([&] { return chat == 1; }, 3000));
    keyboard.tap({ numLock });
    keyboard.tap({ controlL, keyJ });
    ASSERT_TRUE(test::waitUntil([&] { return control == 2; }, 3000));
    keyboard.tap({ numLock });
    EXPECT_EQ(super, 1);
    EXPECT_EQ(chat, 1);

    backend->ungrabChord(QStringLiteral("c"));
    keyboard.tap({ controlL, keyJ });
    keyboard.tap({ altL, space }); // the chat grab still works after a chord let go
    ASSERT_TRUE(test::waitUntil([&] { return chat == 2; }, 3000));
    EXPECT_EQ(control, 2);
}

// Right Alt through XInput2 raw events: down and up are reported, other keys are not.
TEST(X11Hotkey, RightAltIsWatchedWithoutAGrab)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        VANTREL_MISSING_TOOL() << "no X display (the suite runs this under xvfb-run)";
    auto backend = connectBackend();
    ASSERT_TRUE(backend);
    QList<bool> reports;
    ASSERT_TRUE(backend->watchHeldKey(altR, [&](bool down) { reports.append(down); }));

    Keyboard keyboard;
    keyboard.tap({ shiftL });
    keyboard.key(altR, true);
    ASSERT_TRUE(test::waitUntil([&] { return reports.size() == 1; }, 3000));
    keyboard.tap({ altL });
    keyboard.key(altR, false);
    ASSERT_TRUE(test::waitUntil([&] { return reports.size() == 2; }, 3000));
    EXPECT_EQ(reports, (QList<bool> { true, false }));

    backend->unwatchHeldKey();
    keyboard.tap({ altR });
    test::runPastArmedTimers();
    pump();
    EXPECT_EQ(reports.size(), 2);
}
