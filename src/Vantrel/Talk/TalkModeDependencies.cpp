// The live wiring of talk mode: pocketsphinx, Qt Multimedia's inputs, the gateway and the
// hosted speech service.
#include "TalkModeDependencies.h"

#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/AudioInputDevices.h"
#include "Vantrel/Platform/ElevenLabsClient.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Platform/QtAudioCaptureSource.h"
#include "Vantrel/Platform/SpeechLocale.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QNetworkAccessManager>

namespace vantrel {

namespace {

// The app's input list, listed off the main thread and looked at again every second (Qt 6.4's
// GStreamer backend keeps its device list current without emitting audioInputsChanged, and
// learns of another default input only when the old one goes away): a change of the default
// input or of any input.
class InputDeviceWatch final : public QObject
{
public:
    explicit InputDeviceWatch(std::function<void()> onChange)
        : m_onChange(std::move(onChange))
    {
        AudioInputDevices *devices = SharedInstance<AudioInputDevices>::current();
        if (!devices)
            return;
        m_last = ids(devices->snapshot());
        connect(devices, &AudioInputDevices::changed, this, [this, devices] {
            QStringList now = ids(devices->snapshot());
            if (now == m_last)
                return;
            m_last = std::move(now);
            m_onChange();
        });
    }

private:
    // The default input's id first, then every input's.
    static QStringList ids(const std::optional<AudioInputSnapshot> &snapshot)
    {
        if (!snapshot)
            return {};
        QStringList ids { snapshot->defaultInput ? snapshot->defaultInput->id : QString() };
        for (const AudioInputDeviceInfo &device : snapshot->inputs)
            ids << device.id;
        return ids;
    }

    std::function<void()> m_onChange;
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
