#pragma once
// The voice input page: the ⌘J shortcut, the microphone for voice input ("System default"
// or one of the connected inputs, stored as the voice wake microphone id) and hands-free mode
// (the voice wake switch). The microphone list is read once, when the page is built, from the
// app's one audio input list.

#include "Vantrel/StatusItem/MenuContentInputs.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;

namespace vantrel {

class AppState;

struct OnboardingMicItem
{
    QString uid;
    QString name;
    friend bool operator==(const OnboardingMicItem &, const OnboardingMicItem &) = default;
};

class OnboardingVoiceInputPage : public QWidget
{
    Q_OBJECT
public:
    // `microphones`: the connected inputs (AudioInputDeviceList::connectedMicrophones).
    OnboardingVoiceInputPage(
        AppState &state, std::function<QList<AudioInputDevice>()> microphones, QWidget *parent = nullptr);

    const QList<OnboardingMicItem> &voiceInputMics() const { return m_mics; }
    QComboBox *microphonePicker() const { return m_picker; }
    QCheckBox *handsFree() const { return m_handsFree; }
    QWidget *hintLine() const { return m_hint; }

private:
    void loadVoiceInputMics();
    void syncPicker();

    AppState &m_state;
    std::function<QList<AudioInputDevice>()> m_microphones;
    QList<OnboardingMicItem> m_mics;
    QComboBox *m_picker;
    QCheckBox *m_handsFree;
    QWidget *m_hint;
};

} // namespace vantrel
