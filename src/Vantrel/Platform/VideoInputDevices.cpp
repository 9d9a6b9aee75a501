#include "Vantrel/Platform/VideoInputDevices.h"

#include <QCameraDevice>
#include <QMediaDevices>

namespace vantrel {

namespace {

// Qt Multimedia tells when a camera comes or goes (its back end watches them: GStreamer's device
// monitor, the FFmpeg back end's /dev). Its signal is asked for once in the process, on the media
// device thread where Qt's list lives, and reaches every list through one relay that lives as
// long as the process.
class QtVideoInputNotices final : public DeviceChangeNotices
{
public:
    explicit QtVideoInputNotices(QObject *parent)
        : DeviceChangeNotices(parent)
    {
        connect(&relay(), &DeviceChangeNotices::changed, this, &DeviceChangeNotices::notify);
    }

    void start() override
    {
        setLive(true);
        static bool watching = false;
        if (watching)
            return;
        watching = true;
        MediaDeviceThread::post([] {
            // Goes with the media device thread, on it.
            auto *devices = new QMediaDevices(MediaDeviceThread::owner());
            QObject::connect(devices, &QMediaDevices::videoInputsChanged, devices,
                [] { MediaDeviceThread::toMainThread([] { relay().notify(); }); });
        });
    }

private:
    static DeviceChangeNotices &relay()
    {
        static auto *const notices = new DeviceChangeNotices;
        return *notices;
    }
};

} // namespace

VideoInputDevices::VideoInputDevices(Lister lister, DeviceChangeNotices *notices, QObject *parent)
    : ListedDevices(QStringLiteral("Video inputs: list"), parent)
{
    if (!lister) {
        lister = &VideoInputDevices::listSystem;
        notices = new QtVideoInputNotices(this);
    }
    use(std::move(lister), notices);
}

VideoInputDevices::~VideoInputDevices() = default;

VideoInputSnapshot VideoInputDevices::listSystem()
{
    VideoInputSnapshot snapshot;
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &device : inputs) {
        if (!device.isNull())
            snapshot.inputs.append({ QString::fromUtf8(device.id()), device.description() });
    }
    return snapshot;
}

} // namespace vantrel
