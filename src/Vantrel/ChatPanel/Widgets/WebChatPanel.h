#pragma once
// The chat panel's window: a frameless tool window that stays on top, 440 × 600, centred on the
// primary screen's available area each time it is presented, sliding 8 pixels down while it
// fades in; on all workspaces. Rounded by a translucent background where a compositor runs,
// else by a mask. Holds the slim toolbar (close, open in the main window, new chat) over the
// panel chat view, and the microphone state of that chat over the shared dictation engine.

#include "Vantrel/ChatPanel/WebChatHostWindowController.h"
#include "Vantrel/ChatPanel/Widgets/PanelChatView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QParallelAnimationGroup;
class QToolButton;

namespace vantrel {

class InlineSpeechRecognizer;

class WebChatPanel : public QWidget, public PanelWindow
{
    Q_OBJECT
public:
    struct Options
    {
        PanelChatEnvironment environment = PanelChatEnvironment::standard();
        // The primary screen's available area (none: no screen).
        std::function<std::optional<QRect>()> availableArea;
        // Opens a session in the main window (default: the main window controller).
        std::function<void(const QString &sessionKey)> openInMainWindow;
        // The dictation engine (none: the app's shared one, when installed).
        InlineSpeechRecognizer *dictation = nullptr;
        std::function<qint64()> nowMs;
        bool animate = true;
    };

    WebChatPanel(WebChatHostWindowController &controller, Options options);
    ~WebChatPanel() override;

    // The factory the panel manager's controllers use.
    static std::function<std::unique_ptr<PanelWindow>(WebChatHostWindowController &)> factory(
        std::function<Options()> options = {});

    void presentPanel() override;
    void hidePanel() override;
    bool isPanelVisible() const override { return isVisible(); }

    PanelChatView *chatView() const { return m_view; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *openFullWindowButton() const { return m_openFull; }
    QToolButton *newChatButton() const { return m_newChat; }
    void toggleMic();
    bool isMicRecording() const { return m_micRecording; }
    bool isAnimating() const;
    static bool hasCompositor();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setMicRecording(bool recording, const QString &language = QString(), const QString &problem = QString());
    void makeSticky();

    WebChatHostWindowController &m_controller;
    Options m_options;
    PanelChatView *m_view = nullptr;
    QToolButton *m_close = nullptr;
    QToolButton *m_openFull = nullptr;
    QToolButton *m_newChat = nullptr;
    QPointer<QParallelAnimationGroup> m_animation;
    bool m_translucent = false;
    bool m_micRecording = false;
    bool m_madeSticky = false;
};

} // namespace vantrel
