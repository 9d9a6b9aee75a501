#pragma once
// What talk mode runs on: the recognizer, the microphone and its devices, the clock, the
// gateway, the speech service and players, and the calls that report to the controller and
// the overlay. Tests fill it with fakes; live() wires the real ones.

#include "TalkModeGatewayConfig.h"
#include "TalkModeTypes.h"
#include "TalkVisibleSession.h"

#include "Vantrel/Platform/AudioCaptureSource.h"
#include "Vantrel/Platform/SpeechRecognizer.h"
#include "Vantrel/Platform/TextToSpeechClient.h"
#include "Vantrel/VoiceWake/VoiceWakeClock.h"

#include "VantrelKit/Talk/StreamingAudioPlaying.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class GatewayConnection;
class TalkSystemSpeechSynthesizer;

struct TalkModeDependencies
{
    std::function<bool()> supported; // a recognizer model is installed
    std::function<bool()> permissionsGranted; // read only; never asks
    std::function<QString()> localeID;
    std::function<std::unique_ptr<SpeechRecognizer>(const QString &locale)> makeRecognizer;
    std::function<std::unique_ptr<AudioCaptureSource>()> makeCaptureSource;
    std::function<std::optional<QString>()> defaultInputDeviceUID;
    std::function<QSet<QString>()> aliveInputDeviceUIDs;
    // Calls `onChange` whenever audio inputs come or go or the default input changes, for
    // as long as the returned object lives.
    std::function<std::unique_ptr<QObject>(std::function<void()> onChange)> watchInputDevices;
    std::shared_ptr<VoiceWakeClock> clock;
    GatewayConnection *gateway = nullptr;
    TalkVisibleSession visibleSession;
    std::function<TalkModeGatewayConfigParser::Environment()> environment;
    std::function<void(const std::optional<QString> &)> setSeamColor;
    std::function<void(TalkModePhase)> updatePhase; // the controller
    std::function<void(double)> updateLevel; // the overlay
    // Why talk mode cannot listen, for the overlay to show; empty once it listens again.
    std::function<void(const QString &)> reportProblem;
    std::function<std::unique_ptr<TextToSpeechClient>(const QString &apiKey)> makeSpeechClient;
    PCMStreamingAudioPlaying *pcmPlayer = nullptr;
    StreamingAudioPlaying *mp3Player = nullptr;
    TalkSystemSpeechSynthesizer *systemVoice = nullptr;
    double replyTimeoutSeconds = 45;

    // Pocketsphinx, Qt Multimedia, the shared gateway connection, the hosted speech service.
    static TalkModeDependencies live(GatewayConnection *gateway, TalkSystemSpeechSynthesizer *systemVoice,
        PCMStreamingAudioPlaying *pcmPlayer, StreamingAudioPlaying *mp3Player);
};

} // namespace vantrel
