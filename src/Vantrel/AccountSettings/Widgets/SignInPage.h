#pragma once
// The onboarding sign-in page: the sign-in form with its two buttons, the waiting card while
// the browser sign-in runs, and the confirmation once the account is signed in. The face
// follows the session store and the flow's waiting flag. Drawn on VantrelTheme.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace vantrel {

class AuthStore;
class SignInFlow;

// A small turning arc. It turns only while some of it is on screen: a spinner on a page slid
// out of view (or scrolled away) is still "visible" to Qt, and would wake the app for nothing.
class ActivitySpinner : public QWidget
{
    Q_OBJECT
public:
    explicit ActivitySpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return { 22, 22 }; }
    bool isTurning() const { return m_timer != 0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchAncestors();
    void syncTimer();

    int m_timer = 0;
    int m_angle = 0;
};

class SignInPage : public QWidget
{
    Q_OBJECT
public:
    enum class Face { buttons, waiting, signedIn };

    SignInPage(AuthStore &store, SignInFlow &flow, QWidget *parent = nullptr);

    Face face() const { return m_face; }
    QAbstractButton *signInButton() const { return m_signIn; }
    QAbstractButton *signUpButton() const { return m_signUp; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QLabel *emailLabel() const { return m_email; }
    // Shown while waiting when no browser opened: the link and its copy button.
    QWidget *noBrowserBlock() const { return m_noBrowser; }
    QLineEdit *linkField() const { return m_link; }
    QAbstractButton *copyLinkButton() const { return m_copyLink; }
    QLabel *waitingHint() const { return m_waitingHint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    AuthStore &m_store;
    SignInFlow &m_flow;
    Face m_face = Face::buttons;
    QWidget *m_form = nullptr;
    QWidget *m_buttons = nullptr;
    QWidget *m_waiting = nullptr;
    QWidget *m_confirmation = nullptr;
    QAbstractButton *m_signIn = nullptr;
    QAbstractButton *m_signUp = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QLabel *m_email = nullptr;
    QLabel *m_waitingHint = nullptr;
    QWidget *m_noBrowser = nullptr;
    QLineEdit *m_link = nullptr;
    QAbstractButton *m_copyLink = nullptr;
};

} // namespace vantrel
