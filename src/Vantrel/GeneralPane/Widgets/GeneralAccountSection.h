#pragma once
// The General pane's account card: "Sign in to Vantrel" while signed out; the avatar, the
// address, the connection mode with its health dot, and the session and channel counts while
// signed in. It follows the sign-in, the health and the connection mode by itself.
// Main thread only.

#include <QWidget>

class QLabel;

namespace vantrel {

class GeneralSettingsModel;
class StatusDot;

class GeneralAccountSection : public QWidget
{
    Q_OBJECT
public:
    GeneralAccountSection(GeneralSettingsModel *model, QWidget *parent);

    QWidget *signedInCard() const { return m_signedInCard; }
    QWidget *signedOutCard() const { return m_signedOutCard; }

private:
    void refreshAccount();

    GeneralSettingsModel *m_model;
    QWidget *m_signedOutCard = nullptr;
    QWidget *m_signedInCard = nullptr;
    QLabel *m_avatar = nullptr;
    QLabel *m_accountTitle = nullptr;
    StatusDot *m_accountDot = nullptr;
    QLabel *m_modeLabel = nullptr;
    QLabel *m_sessionsLabel = nullptr;
    QLabel *m_channelsLabel = nullptr;
    QWidget *m_channelsBox = nullptr;
};

} // namespace vantrel
