#pragma once
// Which chat the user is looking at, in one place: the chat panel and the main window report
// what they show as it changes, and whoever must decide by it (the gateway's approval prompts,
// talk mode) reads it here instead of reaching up into the views.
//
// The panel's session wins while the panel is visible, even when it has none; otherwise the
// main window's, which it reports only while it is visible. Main thread only; the composition
// root installs the shared instance before any view exists.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

class VisibleChatSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The installed instance; none outside the app (tests install their own).
    static VisibleChatSession *current();

    // The chat panel: whether its window is shown, and its session (none when it has none).
    void reportChatPanel(bool visible, const std::optional<QString> &sessionKey);
    // The main window's chat session while the window is visible; none while it is hidden.
    void reportMainWindow(const std::optional<QString> &sessionKey);

    std::optional<QString> sessionKey() const;
    bool isChatPanelVisible() const { return m_panelVisible; }
    const std::optional<QString> &chatPanelSessionKey() const { return m_panelSessionKey; }
    const std::optional<QString> &mainWindowSessionKey() const { return m_mainWindowSessionKey; }

Q_SIGNALS:
    void sessionKeyChanged();

private:
    void update(const std::function<void()> &write);

    bool m_panelVisible = false;
    std::optional<QString> m_panelSessionKey;
    std::optional<QString> m_mainWindowSessionKey;
};

} // namespace vantrel
