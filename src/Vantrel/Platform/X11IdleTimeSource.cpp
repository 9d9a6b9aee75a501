#include "Vantrel/Platform/IdleTimeSource.h"
#include "Vantrel/Platform/SessionType.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>

namespace vantrel {

namespace {

class NoIdleTime final : public IdleTimeSource
{
public:
    std::optional<double> secondsSinceLastInput() override { return std::nullopt; }
};

// The display is opened on first use and kept; each query is one round trip to the server.
class X11IdleTimeSource final : public IdleTimeSource
{
public:
    ~X11IdleTimeSource() override
    {
        if (m_info)
            XFree(m_info);
        if (m_display)
            XCloseDisplay(m_display);
    }

    std::optional<double> secondsSinceLastInput() override
    {
        if (!m_display && !m_failed) {
            m_display = XOpenDisplay(nullptr);
            int event = 0;
            int error = 0;
            if (!m_display || !XScreenSaverQueryExtension(m_display, &event, &error)) {
                m_failed = true;
            } else {
                m_info = XScreenSaverAllocInfo();
            }
        }
        if (m_failed || !m_display || !m_info)
            return std::nullopt;
        if (!XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), m_info))
            return std::nullopt;
        return double(m_info->idle) / 1000.0;
    }

private:
    Display *m_display = nullptr;
    XScreenSaverInfo *m_info = nullptr;
    bool m_failed = false;
};

} // namespace

std::shared_ptr<IdleTimeSource> IdleTimeSource::makeDefault()
{
    // On a Wayland session the X server (XWayland) sees only the input of its own windows.
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display || isWaylandSession())
        return std::make_shared<NoIdleTime>();
    return std::make_shared<X11IdleTimeSource>();
}

} // namespace vantrel
