#include "AudioInputDeviceObserver.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace vantrel::AudioInputDeviceObserver {

std::optional<QString> defaultInputDeviceUID()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull() || device.id().isEmpty())
        return std::nullopt;
    return QString::fromUtf8(device.id());
}

QSet<QString> aliveInputDeviceUIDs()
{
    QSet<QString> ids;
    const auto inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice &device : inputs) {
        if (!device.isNull() && device.maximumChannelCount() > 0)
            ids.insert(QString::fromUtf8(device.id()));
    }
    return ids;
}

QString summary(const QString &name, const QString &id)
{
    const auto orUnknown = [](const QString &s) { return s.isEmpty() ? QStringLiteral("unknown") : s; };
    return QStringLiteral("defaultInput=%1 (%2)").arg(orUnknown(name), orUnknown(id));
}

QString defaultInputDeviceSummary()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return QStringLiteral("defaultInput=unknown");
    return summary(device.description(), QString::fromUtf8(device.id()));
}

} // namespace vantrel::AudioInputDeviceObserver
