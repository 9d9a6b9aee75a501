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
// Every prompt that approves something takes it: the command approval dialog and the device and
// node pairing alerts. Only an application-modal prompt is brought back above a window that
// comes over it; a non-modal one (a pairing alert) is left where the user put it, and its wait
// starts again when it is activated again.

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

    bool acceptsInput() const { return m_accepting; }
    // Brings the shown prompt to the front and starts the wait again.
    void bringToFront();

Q_SIGNALS:
    void acceptsInputChanged(bool accepts);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arm();
    void startWaitIfOnScreen();
    void setAccepting(bool accepting);
    bool isPromptOrInside(const QObject *object) const;
    bool comesAbove(QObject *watched, const QEvent *event) const;

    QPointer<QWidget> m_prompt;
    QList<QPointer<QWidget>> m_controls;
    QTimer m_wait;
    bool m_accepting = false;
    bool m_frontQueued = false;
};

} // namespace vantrel
