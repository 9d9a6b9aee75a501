#pragma once
// The connected microphones, from Qt Multimedia's device list (PulseAudio/PipeWire or ALSA
// underneath), and a signal whenever inputs come, go or the default one changes.

#include "Vantrel/StatusItem/MenuContentInputs.h"

#include <QObject>
#include <QSet>

class QMediaDevices;

namespace vantrel {

class AudioInputDeviceList : public QObject
{
    Q_OBJECT
public:
    explicit AudioInputDeviceList(QObject *parent = nullptr);
    ~AudioInputDeviceList() override;

    // Each input with its id and description, sorted by name (case-insensitive, stable).
    QList<AudioInputDevice> connectedMicrophones() const;
    // The ids of the inputs the system lists now; empty when it lists none.
    QSet<QString> aliveInputDeviceUIDs() const;

    // Sorts by name, case-insensitively; equal names keep their order.
    static QList<AudioInputDevice> sortedByName(QList<AudioInputDevice> devices);

Q_SIGNALS:
    void devicesChanged();

private:
    QMediaDevices *m_devices;
};

} // namespace vantrel
