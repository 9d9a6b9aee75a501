#pragma once
// Seconds since the user's last input of any kind (keyboard, pointer), or nothing when the
// system cannot tell. The X11 source asks the MIT-SCREEN-SAVER extension; tests give values.

#include <memory>
#include <optional>

namespace vantrel {

class IdleTimeSource
{
public:
    virtual ~IdleTimeSource() = default;
    virtual std::optional<double> secondsSinceLastInput() = 0;

    // The X11 source when a display can be opened, else one that always answers nothing.
    static std::shared_ptr<IdleTimeSource> makeDefault();
};

} // namespace vantrel
