#pragma once
// A settings row for the microphone voice wake listens to: "System Default" and the audio
// inputs connected when the row is shown, in the system's order; a choice is written to the
// app state (identifier and name). The list is read each time the row is shown. No settings
// pane places it yet; a host supplies the app state.

#include <QComboBox>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace vantrel {

class AppState;

class ConsumerMicPicker : public QWidget
{
    Q_OBJECT
public:
    struct MicItem
    {
        QString id;
        QString name;
        friend bool operator==(const MicItem &, const MicItem &) = default;
    };
    using DeviceSource = std::function<QList<MicItem>()>;

    // `devices` lists the connected inputs; none: the system's audio inputs.
    ConsumerMicPicker(AppState &state, DeviceSource devices = {}, QWidget *parent = nullptr);

    void loadMics();
    const QList<MicItem> &mics() const { return m_mics; }
    QComboBox *picker() const { return m_picker; }
    // What choosing the entry with this value does.
    void choose(const QString &id);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void selectCurrent();

    AppState &m_state;
    DeviceSource m_devices;
    QList<MicItem> m_mics;
    QComboBox *m_picker;
};

} // namespace vantrel
