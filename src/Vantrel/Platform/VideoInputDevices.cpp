#include "Vantrel/Platform/VideoInputDevices.h"

#include <QCameraDevice>
#include <QMediaDevices>

namespace vantrel {

VideoInputDevices::VideoInputDevices(Lister lister, std::chrono::milliseconds poll, QObject *parent)
    : ListedDevices(lister ? std::move(lister) : Lister(&VideoInputDevices::listSystem), poll,
        QStringLiteral("Video inputs: list"), parent)
{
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
