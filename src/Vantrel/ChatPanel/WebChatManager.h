#pragma once
// The one owner of the chat panel under the tray icon: at most one panel controller, for one
// session, kept while hidden. Decides whether a request shows, hides, reuses or replaces it,
// resolves the main session key when a caller names none, hands a session to the main window,
// and reports the panel's visibility (the status item highlights itself while it shows).
//
// Main thread only. The composition root installs the shared instance; voice sessions call
// showPanelWithMessage() to have what the user said sent from the panel.

#include "Vantrel/ChatPanel/WebChatHostWindowController.h"

#include <QObject>
#include <QRect>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class ChatPanelTunnels;

class WebChatManager : public QObject
{
    Q_OBJECT
public:
    // Where the caller's anchor (the tray icon) is; the panel is centred and ignores it.
    using AnchorProvider = std::function<std::optional<QRect>()>;

    struct Dependencies
    {
        // A new controller for a session; the app's makes a panel window over the gateway.
        std::function<std::unique_ptr<WebChatHostWindowController>(const QString &sessionKey)> makeController;
        // The agent's main session key (never fails: falls back to the default key).
        std::function<QCoro::Task<QString>()> mainSessionKey;
        // Opens a session in the main window.
        std::function<void(const QString &sessionKey)> showInMainWindow;
        // Asked before the panel opens: true when something the user must finish first
        // (onboarding) came forward instead, and the panel stays shut.
        std::function<bool()> showsFirstInstead;
    };
    static constexpr int mainSessionKeyTimeoutMs = 15000;

    explicit WebChatManager(Dependencies dependencies, QObject *parent = nullptr);
    ~WebChatManager() override;

    // The installed instance; none before the composition root made it (or in tests without one).
    static WebChatManager *current();
    // The installed instance; it must exist.
    static WebChatManager &shared();

    // Shows the panel for `sessionKey`, or hides it when it shows that session already.
    void togglePanel(const QString &sessionKey, AnchorProvider anchorProvider = {});
    // Shows the panel on the main session; never hides it.
    void showPanel(AnchorProvider anchorProvider = {});
    // Shows the panel on the main session and sends `message` after `autoSendAfter` seconds; a
    // blank message only shows the panel.
    void showPanelWithMessage(const QString &message, double autoSendAfter, AnchorProvider anchorProvider = {});
    // Opens a session in the main window; the panel hides but is kept.
    void show(const QString &sessionKey);
    // Closes and forgets the panel.
    void close();
    void resetTunnels();

    WebChatHostWindowController *panelController() const { return m_panelController.get(); }
    const std::optional<QString> &panelSessionKey() const { return m_panelSessionKey; }
    bool isPanelVisible() const { return m_panelController && m_panelController->isPanelVisible(); }

    // Awaitable forms of showPanel and showPanelWithMessage (tests).
    QCoro::Task<void> performShowPanel(AnchorProvider anchorProvider);
    QCoro::Task<void> performShowPanelWithMessage(QString message, double autoSendAfter, AnchorProvider anchorProvider);

    // The manager as a connection-mode change sees it (resetTunnels), for ChatPanelTunnels.
    static std::shared_ptr<ChatPanelTunnels> tunnels(WebChatManager &manager);

    // The default key resolver: the shared gateway connection.
    static QCoro::Task<QString> resolveMainSessionKey();

Q_SIGNALS:
    // True when the current panel is presented, false when it is closed.
    void panelVisibilityChanged(bool visible);

private:
    // False when the panel was not shown (onboarding came first, or no panel could be made).
    bool presentPanel(const QString &sessionKey, bool toggles);
    bool showsFirstInstead() const;
    void dropController();
    // Tells the app's visible-chat record what the panel shows now.
    void reportVisibleSession();

    Dependencies m_deps;
    std::unique_ptr<WebChatHostWindowController> m_panelController;
    std::optional<QString> m_panelSessionKey;
};

} // namespace vantrel
