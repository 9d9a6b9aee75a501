#include "Vantrel/Platform/X11HotkeyBackend.h"
#include "Vantrel/Shell/GlobalHotkey.h"

#include "MissingTool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

using namespace vantrel;
using vantrel::test::runPastArmedTimers;
using vantrel::test::waitUntil;

namespace {

// Sends key presses to the X server the way a keyboard would, through XTEST.
class Keyboard
{
public:
    Keyboard()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~Keyboard()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    void tap(std::initializer_list<quint32> keysyms)
    {
        std::vector<xcb_keycode_t> codes;
        for (const quint32 keysym : keysyms) {
            xcb_keycode_t *found = xcb_key_symbols_get_keycode(m_symbols, keysym);
            codes.push_back(found ? found[0] : 0);
            std::free(found);
        }
        for (const xcb_keycode_t code : codes)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t *m_connection;
    xcb_key_symbols_t *m_symbols;
};

constexpr quint32 altL = 0xffe9;
constexpr quint32 space = 0x0020;
constexpr quint32 numLock = 0xff7f;
constexpr quint32 capsLock = 0xffe5;

} // namespace

TEST(X11Hotkey, GrabCoversTheLockModifiers)
{
    EXPECT_EQ(X11HotkeyBackend::grabModifierMasks(8, 16, 2), QList<quint16>({ 8, 24, 10, 26 }));
    EXPECT_EQ(X11HotkeyBackend::grabModifierMasks(8, 0, 2), QList<quint16>({ 8, 10 }));
}

TEST(X11Hotkey, AltSpaceRunsTheHandlerWithAndWithoutLocks)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        VANTREL_MISSING_TOOL() << "no X display (the suite runs this under xvfb-run)";
    auto backend = X11HotkeyBackend::connect();
    ASSERT_TRUE(backend);
    GlobalHotkey hotkey(std::move(backend));
    int presses = 0;
    hotkey.registerHandler([&] { ++presses; });
    ASSERT_TRUE(hotkey.isRegistered());

    Keyboard keyboard;
    keyboard.tap({ altL, space });
    ASSERT_TRUE(waitUntil([&] { return presses == 1; }, 3000));
    keyboard.tap({ space }); // space alone is not the hot key
    keyboard.tap({ numLock });
    keyboard.tap({ altL, space });
    ASSERT_TRUE(waitUntil([&] { return presses == 2; }, 3000));
    keyboard.tap({ numLock });
    keyboard.tap({ capsLock });
    keyboard.tap({ altL, space });
    ASSERT_TRUE(waitUntil([&] { return presses == 3; }, 3000));
    keyboard.tap({ capsLock });

    hotkey.unregister();
    // tap() waits for the server's answer to a later request, so a press the grab would still
    // see is in the backend's socket by now: delivering what is pending is enough.
    keyboard.tap({ altL, space });
    runPastArmedTimers();
    EXPECT_EQ(presses, 3);
}
