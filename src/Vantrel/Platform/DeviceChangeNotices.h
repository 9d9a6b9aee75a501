#pragma once
// What tells a device list (ListedDevices) that the system's devices may have changed: the sound
// server's announcement, Qt Multimedia's signal. A list reads again on such a notice only, so
// nothing is read at rest. Where no notice can come now (no sound server to listen to), live()
// is false and a list reads again whenever it is asked instead.
//
// A source of notices derives from this; a test uses it as it is. Main thread.

#include <QObject>

namespace vantrel {

class DeviceChangeNotices : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether changes are told now.
    bool live() const { return m_live; }
    // Called by a list at its first question: begins listening where that costs something.
    virtual void start() { }

    // A change came, or notices began or ended: the lists read again.
    void notify() { Q_EMIT changed(); }
    void setLive(bool live) { m_live = live; }

Q_SIGNALS:
    void changed();

private:
    bool m_live = false;
};

} // namespace vantrel
