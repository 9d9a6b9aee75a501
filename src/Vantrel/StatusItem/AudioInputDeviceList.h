#pragma once
// The connected microphones, from the app's AudioInputDevices list (Qt Multimedia's, listed off
// the main thread), and a signal whenever inputs come, go or the default one changes.
//
// Qt Multimedia loads its backend (and an audio client) on first use, which costs start-up time
// and memory: the list is only asked for from its first query on (the first menu that shows
// it). That query answers at once with what is known, nothing before the first list has come
// back; devicesChanged() follows when it does.

#include "Vantrel/StatusItem/MenuContentInputs.h"

#include <QObject>
#include <QSet>

#include <memory>

namespace vantrel {

class AudioInputDevices;

class AudioInputDeviceList : public QObject
{
    Q_OBJECT
public:
    // `source`: the app's shared list when null (or a list of its own without one).
    explicit AudioInputDeviceList(AudioInputDevices *source = nullptr, QObject *parent = nullptr);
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
    AudioInputDevices &watch() const;

    mutable AudioInputDevices *m_source = nullptr;
    mutable std::unique_ptr<AudioInputDevices> m_own;
    mutable bool m_watching = false;
};

} // namespace vantrel
