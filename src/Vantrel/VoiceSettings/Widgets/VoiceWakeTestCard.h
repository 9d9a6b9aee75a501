#pragma once
// The live trigger test's card: a header with the title and the start/stop button, and a
// status box with an icon, a title and a detail line for the current test state. It keeps no
// state of its own; the button only reports presses. Texts from outside are plain text.

#include "Vantrel/VoiceSettings/VoiceWakeTestState.h"

#include <QFrame>

#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace vantrel {

class ShownToUser;

class VoiceWakeTestCard : public QWidget
{
    Q_OBJECT
public:
    explicit VoiceWakeTestCard(QWidget *parent = nullptr);

    void present(const VoiceWakeTestState &state, bool isTesting, const QString &primaryTrigger,
        const std::optional<QString> &triggerSoundLabel);

    QPushButton *button() const { return m_button; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *detailLabel() const { return m_detail; }

Q_SIGNALS:
    void toggled();

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateChrome();
    void updateIcon();

    QPushButton *m_button;
    QFrame *m_box;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_detail;
    QTimer *m_pulse;
    ShownToUser *m_shown = nullptr;
    VoiceWakeTestState m_state;
    bool m_isTesting = false;
    int m_pulsePhase = 0;
};

} // namespace vantrel
