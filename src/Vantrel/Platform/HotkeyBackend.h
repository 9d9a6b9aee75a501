#pragma once
// A system-wide key grab. One backend per display system; a no-op one where none exists.

#include <functional>

namespace vantrel {

class HotkeyBackend
{
public:
    virtual ~HotkeyBackend() = default;
    // Grabs Alt+Space; `pressed` runs on the main thread for each press. False when refused.
    virtual bool grab(std::function<void()> pressed) = 0;
    virtual void ungrab() = 0;
};

// Used where no global grab is possible (Wayland, offscreen).
class NoHotkeyBackend final : public HotkeyBackend
{
public:
    bool grab(std::function<void()>) override { return false; }
    void ungrab() override { }
};

} // namespace vantrel
