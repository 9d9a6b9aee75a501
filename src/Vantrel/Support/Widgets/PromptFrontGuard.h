#pragma once
// Keeps a prompt that asks for a decision where the user sees it and deaf to what was typed
// before they could. The prompt stays on top of the app's other windows (the chat panel and the
// canvas stay on top themselves): it is raised and activated when shown, and again whenever
// another window of the app is shown, raised or activated while the prompt is the one the user
// must answer. Its controls take no key and no click until its window has been on screen and in
// front for `interval`; each time it comes back to the front the wait starts again, and keys
// pressed meanwhile are dropped, not kept for later. A held key repeating into the prompt is not
// an answer either.
//
// Every prompt that approves something takes it: the command approval dialog, the device and
// node pairing alerts, a link's Run question, the command-line tool's install question and the
// steps of the gateway's setup wizard. Only an application-modal prompt is brought back above a
// window that comes over it; a non-modal one (a pairing alert) is left where the user put it,
// and its wait starts again when it is activated again.
//
// A prompt that is part of a window rather than a window of its own (a wizard step) takes the
// in-place form, inPlace(): the part and everything inside it take no key and no click until it
// has been shown, unhidden and in the active window, for `interval`; the wait starts again when
// it is hidden, when its window loses the focus, and when restart() says its content is new.
// Its controls stay enabled, so the keyboard focus stays where it is; nothing is raised.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QWidget;

namespace vantrel {

class PromptFrontGuard : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval { 1000 };

    // Call before the prompt is first shown; `controls` are disabled until the wait is over.
    PromptFrontGuard(QWidget *prompt, QList<QWidget *> controls, std::chrono::milliseconds interval);

    // The in-place form, owned by `part`. Call before the part is first shown.
    static PromptFrontGuard *inPlace(QWidget *part, std::chrono::milliseconds interval = defaultInterval);

    bool acceptsInput() const { return m_accepting; }
    // In place: the part shows something new; keys and clicks wait for the guard again.
    void restart();
    // Brings the shown prompt to the front and starts the wait again.
    void bringToFront();

Q_SIGNALS:
    void acceptsInputChanged(bool accepts);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct InPlace
    {
    };
    PromptFrontGuard(QWidget *part, std::chrono::milliseconds interval, InPlace);

    void arm();
    bool inFront() const;
    QWidget *hostWidget() const;
    void startWaitIfOnScreen();
    void setAccepting(bool accepting);
    bool isPromptOrInside(const QObject *object) const;
    bool comesAbove(QObject *watched, const QEvent *event) const;

    QPointer<QWidget> m_prompt;
    QList<QPointer<QWidget>> m_controls;
    QTimer m_wait;
    bool m_accepting = false;
    bool m_frontQueued = false;
    bool m_inPlace = false;
};

} // namespace vantrel
