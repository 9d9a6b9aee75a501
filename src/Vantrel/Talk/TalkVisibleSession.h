#pragma once
// Which chat the user is looking at, for talk mode's choice of session: the chat panel's
// session when the panel is shown, else the main window's visible session. The panel and the
// main window live in later folders, so the composition root fills this in; tests set it.

#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

struct TalkVisibleSession
{
    // Whether the chat panel exists and its window is shown.
    std::function<bool()> isChatPanelVisible;
    // The chat panel's session key (none when it has none).
    std::function<std::optional<QString>()> chatPanelSessionKey;
    // The session the main window shows, none when it shows none or is hidden.
    std::function<std::optional<QString>()> mainWindowSessionKey;

    // The panel's key when the panel is visible (even when that is none), else the main
    // window's.
    std::optional<QString> sessionKey() const
    {
        if (isChatPanelVisible && isChatPanelVisible())
            return chatPanelSessionKey ? chatPanelSessionKey() : std::nullopt;
        return mainWindowSessionKey ? mainWindowSessionKey() : std::nullopt;
    }
};

} // namespace vantrel
