#pragma once
// A system-wide key grab. One backend per display system: X11 key grabs, the desktop's own
// shortcut service on Wayland (which binds the keys itself), a no-op one where none exists.

#include <QString>

#include <functional>

namespace vantrel {

// A key with one modifier, grabbed system-wide under a name of the caller's choosing.
struct HotkeyChord
{
    enum class Modifier { control, super };
    Modifier modifier = Modifier::control;
    quint32 keysym = 0; // X keysym of the key, such as 0x6a for "j"
};

class HotkeyBackend
{
public:
    virtual ~HotkeyBackend() = default;
    // Grabs Alt+Space; `pressed` runs on the main thread for each press. False when refused.
    virtual bool grab(std::function<void()> pressed) = 0;
    virtual void ungrab() = 0;
    // Whether grabs are asked of the display server itself (X11): there a refused grab means that
    // another program, usually the window manager, holds the key.
    virtual bool grabsFromServer() const { return false; }

    // Named grabs beside Alt+Space: `pressed` runs on the main thread for each press of that
    // chord only. Grabbing a name again replaces it. False when refused or not possible here.
    virtual bool grabChord(const QString & /*name*/, HotkeyChord /*chord*/, std::function<void()> /*pressed*/)
    {
        return false;
    }
    virtual void ungrabChord(const QString & /*name*/) { }
    // Watches one key system-wide without taking it from other programs: `changed` runs on the
    // main thread with true when it goes down and false when it comes up. No other key is
    // observed. False where that is not possible.
    virtual bool watchHeldKey(quint32 /*keysym*/, std::function<void(bool down)> /*changed*/) { return false; }
    virtual void unwatchHeldKey() { }
    // An action with no key of its own, which a desktop that binds keys itself lets the user
    // give one: `pressed` runs on the main thread for each press. False where keys are grabbed
    // directly (X11) or no such service exists.
    virtual bool grabAction(const QString & /*name*/, std::function<void()> /*pressed*/) { return false; }
    virtual void ungrabAction(const QString & /*name*/) { }
};

// Used where no global grab is possible (offscreen, or a Wayland session without the app's
// shortcut service).
class NoHotkeyBackend final : public HotkeyBackend
{
public:
    bool grab(std::function<void()>) override { return false; }
    void ungrab() override { }
};

} // namespace vantrel
