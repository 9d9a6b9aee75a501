#pragma once
// The connected microphones, from Qt Multimedia's device list (PulseAudio/PipeWire or ALSA
// underneath), and a signal whenever inputs come, go or the default one changes.
//
// Qt Multimedia loads its backend (and an audio client) on first use, which costs start-up time
// and memory: the list is only watched from its first query on (the first menu that shows it);
// before that nobody has seen a list that could have changed.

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
    void watch() const;

    mutable QMediaDevices *m_devices = nullptr;
};

} // namespace vantrel
