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

// The input list's changes: inputs that come or go, another default input. The sound server
// announces each (see AudioInputDevices); nothing is looked at in between.
class InputDeviceWatch final : public QObject
{
public:
    InputDeviceWatch(AudioInputDevices &inputs, std::function<void()> onChange)
    {
        connect(&inputs, &AudioInputDevices::changed, this, std::move(onChange));
        // Listed from the first question on.
        inputs.snapshot();
    }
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
    // The app's input list, or one of talk mode's own where the app has none (a runtime of its
    // own): the checks and the watch read the same list.
    std::shared_ptr<AudioInputDevices> inputs;
    if (AudioInputDevices *app = SharedInstance<AudioInputDevices>::current())
        inputs = std::shared_ptr<AudioInputDevices>(app, [](AudioInputDevices *) {});
    else
        inputs = std::make_shared<AudioInputDevices>();
    deps.defaultInputDeviceUID = [inputs] { return AudioInputDeviceObserver::defaultInputDeviceUID(*inputs); };
    deps.aliveInputDeviceUIDs = [inputs] { return AudioInputDeviceObserver::aliveInputDeviceUIDs(*inputs); };
    deps.watchInputDevices = [inputs](std::function<void()> onChange) -> std::unique_ptr<QObject> {
        return std::make_unique<InputDeviceWatch>(*inputs, std::move(onChange));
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
