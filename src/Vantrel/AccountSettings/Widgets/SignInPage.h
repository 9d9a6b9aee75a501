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
