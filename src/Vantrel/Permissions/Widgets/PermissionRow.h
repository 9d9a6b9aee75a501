#pragma once
// One permission's row: icon, title, explanation, and its state: granted (a green check and
// "Granted", or the presentation's own words for it, even while a request is pending),
// checking (a busy bar and "Checking…"), or a "Grant" button with "Request access". Also used
// by onboarding's permissions page.

#include "VantrelIPC/Capability.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace vantrel {

class PermissionRow : public QWidget
{
    Q_OBJECT
public:
    PermissionRow(Capability capability, bool status, bool isPending, bool compact, QWidget *parent = nullptr);

    Capability capability() const { return m_capability; }
    bool status() const { return m_status; }
    bool isPending() const { return m_pending; }
    void setStatus(bool granted);
    void setPending(bool pending);

    enum class State { granted, pending, grantable };
    State state() const;
    QPushButton *grantButton() const { return m_grant; }

Q_SIGNALS:
    // The user pressed "Grant".
    void action();

protected:
    void changeEvent(QEvent *event) override;

private:
    void update();

    Capability m_capability;
    bool m_status;
    bool m_pending;
    bool m_compact;
    QWidget *m_icon = nullptr;
    QLabel *m_explanation = nullptr;
    QStackedWidget *m_control = nullptr;
    QLabel *m_caption = nullptr;
    QString m_grantedCaption;
    QPushButton *m_grant = nullptr;
};

} // namespace vantrel
