// The live wiring of talk mode: pocketsphinx, Qt Multimedia's inputs, the gateway and the
// hosted speech service.
#include "TalkModeDependencies.h"

#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/ElevenLabsClient.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Platform/QtAudioCaptureSource.h"
#include "Vantrel/Platform/SpeechLocale.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QNetworkAccessManager>
#include <QTimer>

namespace vantrel {

namespace {

// Qt Multimedia's device notification, and a look at the inputs once a second: Qt 6.4's
// GStreamer backend keeps its device list current without emitting audioInputsChanged, and
// learns of another default input only when the old one goes away.
class InputDeviceWatch final : public QObject
{
public:
    explicit InputDeviceWatch(std::function<void()> onChange)
        : m_onChange(std::move(onChange))
    {
        m_last = snapshot();
        connect(&m_devices, &QMediaDevices::audioInputsChanged, this, [this] {
            m_last = snapshot();
            m_onChange();
        });
        m_poll.setInterval(1000);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QStringList now = snapshot();
            if (now == m_last)
                return;
            m_last = std::move(now);
            m_onChange();
        });
        m_poll.start();
    }

private:
    // The default input's id first, then every input's.
    static QStringList snapshot()
    {
        QStringList ids { QString::fromUtf8(QMediaDevices::defaultAudioInput().id()) };
        const auto inputs = QMediaDevices::audioInputs();
        for (const QAudioDevice &device : inputs)
            ids << QString::fromUtf8(device.id());
        return ids;
    }

    std::function<void()> m_onChange;
    QMediaDevices m_devices;
    QTimer m_poll;
    QStringList m_last;
};

} // namespace

TalkModeDependencies TalkModeDependencies::live(GatewayConnection *gateway, TalkSystemSpeechSynthesizer *systemVoice,
    PCMStreamingAudioPlaying *pcmPlayer, StreamingAudioPlaying *mp3Player)
{
    TalkModeDependencies deps;
    // A model is installed; whether it suits the chosen language is the recognizer's to say.
    deps.supported = [] { return voiceWakeSupported(); };
    deps.permissionsGranted = [] { return true; };
    deps.makeRecognizer = [](const QString &locale) -> std::unique_ptr<SpeechRecognizer> {
        // No language chosen: the system's, as the voice wake tester does; English under C.
        const auto model = PocketSphinxRecognizer::modelForLocale(SpeechLocale::resolve(locale));
        if (!model)
            return nullptr;
        return std::make_unique<PocketSphinxRecognizer>(*model);
    };
    deps.makeCaptureSource = [] { return std::make_unique<QtAudioCaptureSource>(); };
    deps.defaultInputDeviceUID = [] { return AudioInputDeviceObserver::defaultInputDeviceUID(); };
    deps.aliveInputDeviceUIDs = [] { return AudioInputDeviceObserver::aliveInputDeviceUIDs(); };
    deps.watchInputDevices = [](std::function<void()> onChange) -> std::unique_ptr<QObject> {
        return std::make_unique<InputDeviceWatch>(std::move(onChange));
    };
    deps.clock = VoiceWakeClock::system();
    deps.gateway = gateway;
    deps.environment = [] { return TalkModeGatewayConfigParser::Environment::fromProcess(); };
    // One network manager for every reply's client, so connections to the service are reused;
    // it goes with the runtime's dependencies, after the clients and their streams.
    auto speechNetwork = std::make_shared<QNetworkAccessManager>();
    deps.makeSpeechClient = [speechNetwork](const QString &apiKey) -> std::unique_ptr<TextToSpeechClient> {
        ElevenLabsClient::Options options;
        options.baseUrl = ElevenLabsClient::configuredBaseUrl();
        return std::make_unique<ElevenLabsClient>(apiKey, options, speechNetwork.get());
    };
    deps.pcmPlayer = pcmPlayer;
    deps.mp3Player = mp3Player;
    deps.systemVoice = systemVoice;
    return deps;
}

} // namespace vantrel
