#pragma once
// One chat surface outside the main window: the chat view model of one session, the floating
// panel that shows it (made by the app's view layer through a factory) and the delayed send of
// text handed over by voice sessions. The chat panel manager creates, presents, closes and
// releases controllers; a hidden controller keeps its conversation.
//
// Main thread only. The thinking level chosen in any panel chat is kept under
// "vantrel.webchat.thinkingLevel" in the app's defaults and is where every new panel starts.

#include "VantrelChatUI/VantrelChatTransport.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vantrel {

class UserDefaults;
class WebChatHostWindowController;

// What the controller needs of its window; the app's panel window implements it.
class PanelWindow
{
public:
    virtual ~PanelWindow() = default;
    // Centres the panel on the primary screen's available area and brings it to the front with
    // keyboard focus; a hidden panel slides and fades in.
    virtual void presentPanel() = 0;
    // Hides the panel; it can be presented again.
    virtual void hidePanel() = 0;
    virtual bool isPanelVisible() const = 0;
};

class WebChatHostWindowController : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // The panel window over this controller's chat; none for a controller without a window.
        std::function<std::unique_ptr<PanelWindow>(WebChatHostWindowController &)> makeWindow;
        // Asks for the local gateway and waits for it; true when ready. Default: the gateway
        // process manager, up to 8 seconds.
        std::function<QCoro::Task<bool>()> prepareGateway;
        // Default: the app's standard defaults.
        std::shared_ptr<UserDefaults> defaults;
        chat::VantrelChatViewModel::Options chatOptions;
    };

    WebChatHostWindowController(QString sessionKey, std::shared_ptr<chat::VantrelChatTransport> transport,
        Dependencies dependencies, QObject *parent = nullptr);
    ~WebChatHostWindowController() override;

    // The session the controller was made for (the chat may have moved to a new one since).
    const QString &sessionKey() const { return m_sessionKey; }
    chat::VantrelChatViewModel *viewModel() const { return m_viewModel.get(); }
    PanelWindow *window() const { return m_window.get(); }
    bool isPanelVisible() const { return m_window && m_window->isPanelVisible(); }

    void presentAnchored();
    // Hides the panel and cancels a pending injected send; the text stays in the input.
    void close();
    // Puts the trimmed message into the input and sends it after `autoSendAfterSeconds` (at
    // once when ≤ 0). False, and nothing changes, for a blank message or without a chat.
    bool injectAndSend(const QString &message, double autoSendAfterSeconds);
    bool hasPendingInjectedSend() const { return m_pendingSend.isActive(); }

    // Asks for the local gateway through the shared process manager and waits for it.
    static QCoro::Task<bool> prepareLocalGateway();

Q_SIGNALS:
    void visibilityChanged(bool visible);
    void closed();
    // An injected send went out (after the readiness wait), for logs and tests.
    void injectedSendStarted(bool gatewayReady);

private:
    void performInjectedSend();
    static QCoro::Task<void> injectedSend(QPointer<WebChatHostWindowController> self,
        QPointer<chat::VantrelChatViewModel> model, std::function<QCoro::Task<bool>()> prepare);

    QString m_sessionKey;
    Dependencies m_deps;
    std::unique_ptr<chat::VantrelChatViewModel> m_viewModel;
    std::unique_ptr<PanelWindow> m_window;
    QTimer m_pendingSend;
};

} // namespace vantrel
