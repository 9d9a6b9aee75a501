#pragma once
// Seconds since the user's last input of any kind (keyboard, pointer), or nothing when the
// system cannot tell. The X11 source asks the MIT-SCREEN-SAVER extension; a Wayland session
// answers nothing (its X server sees only its own windows' input); tests give values.

#include <memory>
#include <optional>

namespace vantrel {

class IdleTimeSource
{
public:
    virtual ~IdleTimeSource() = default;
    virtual std::optional<double> secondsSinceLastInput() = 0;

    // The X11 source on an X11 session with a display, else one that always answers nothing.
    static std::shared_ptr<IdleTimeSource> makeDefault();
};

} // namespace vantrel
