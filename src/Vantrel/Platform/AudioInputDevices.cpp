#include "Vantrel/Platform/AudioInputDevices.h"

#include "Vantrel/Platform/MediaDeviceThread.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>

namespace vantrel {

namespace {

AudioInputDeviceInfo infoOf(const QAudioDevice &device)
{
    return { QString::fromUtf8(device.id()), device.description(), device.maximumChannelCount() };
}

} // namespace

AudioInputDevices::AudioInputDevices(Lister lister, std::chrono::milliseconds poll, QObject *parent)
    : QObject(parent)
    , m_lister(lister ? std::move(lister) : Lister(&AudioInputDevices::listSystem))
{
    m_poll.setInterval(poll);
    connect(&m_poll, &QTimer::timeout, this, &AudioInputDevices::refresh);
}

AudioInputDevices::~AudioInputDevices() = default;

AudioInputDevices &AudioInputDevices::shared()
{
    return SharedInstance<AudioInputDevices>::get();
}

AudioInputSnapshot AudioInputDevices::listSystem()
{
    AudioInputSnapshot snapshot;
    const QAudioDevice preferred = QMediaDevices::defaultAudioInput();
    if (!preferred.isNull())
        snapshot.defaultInput = infoOf(preferred);
    const auto inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice &device : inputs) {
        if (!device.isNull())
            snapshot.inputs.append(infoOf(device));
    }
    return snapshot;
}

std::optional<AudioInputSnapshot> AudioInputDevices::snapshot()
{
    if (!m_poll.isActive()) {
        m_poll.start();
        refresh();
    }
    return m_last;
}

void AudioInputDevices::refresh()
{
    if (m_listing)
        return;
    m_listing = true;
    runDetached(listOnce(), QStringLiteral("Audio inputs: list"));
}

QCoro::Task<void> AudioInputDevices::listOnce()
{
    QPointer<AudioInputDevices> self(this);
    std::function<AudioInputSnapshot()> work = m_lister;
    AudioInputSnapshot listed = co_await MediaDeviceThread::run(std::move(work));
    if (!self)
        co_return;
    self->m_listing = false;
    if (self->m_last == listed)
        co_return;
    self->m_last = std::move(listed);
    Q_EMIT self->changed();
}

} // namespace vantrel
