#pragma once
// Talk mode's ears: one recognition run at a time on the system's default input, the level of
// that input (sampled on the clock's tick) and the room's noise floor, and the rule that hands
// the recognizer only the audio around speech. It decides nothing about turns: results,
// levels, problems and a lost input go to the runtime by signal, synchronously.
//
// Main thread only. The recognizer is made once per language and reused for every run, since
// loading its model costs half a second. Transcripts are not logged here.

#include "TalkModeDependencies.h"

#include "VantrelKit/Logging/Logger.h"

#include <QObject>

#include <memory>
#include <optional>

namespace vantrel {

// A recognition update, as the recognizer's callbacks make them.
struct TalkRecognitionUpdate
{
    std::optional<QString> transcript;
    bool hasConfidence = false;
    bool isFinal = false;
    std::optional<QString> errorDescription;
    quint64 generation = 0;
};

class TalkSpeechInput : public QObject
{
    Q_OBJECT
public:
    static constexpr double minSpeechRMS = 0.001;
    static constexpr double speechBoostFactor = 6.0;
    static constexpr double rmsTickSeconds = 0.05;
    // The recognizer hears the audio around speech energy only: the last this many seconds
    // before the energy starts, and everything until it has been gone this long. Decoding a
    // quiet room with the open model costs more than everything else talk mode does.
    static constexpr double recognizerPreRollSeconds = 0.5;
    static constexpr double recognizerQuietSeconds = 2.0;
    // A segment counts as confident above this (the recognizer's word posterior, 0..1).
    static constexpr double confidenceThreshold = 0.6;

    // `deps` outlives this object (the runtime owns both).
    explicit TalkSpeechInput(TalkModeDependencies &deps, QObject *parent = nullptr);
    ~TalkSpeechInput() override;

    // Starts a new run on the default input (ending any running one); false, with a problem
    // reported, when there is no recognizer or no usable input.
    bool startRecognition();
    void stopRecognition();

    bool isRecognizing() const { return m_runId != 0; }
    // The input the running recognition records from; none while none runs.
    std::optional<QString> inputDeviceUID() const { return m_runId ? m_inputDeviceUID : std::nullopt; }
    quint64 recognitionGeneration() const { return m_recognitionGeneration; }
    // Moves the noise floor towards `rms` and returns the level that counts as speech now.
    double trackNoiseFloor(double rms);

    // As the audio tap calls it.
    void feedRecognizer(const QByteArray &pcm, double rms);

    static std::optional<double> rmsLevel(const QByteArray &pcm);
    static bool hasConfidentSegment(const QList<SpeechWordSegment> &segments);

Q_SIGNALS:
    void recognized(const vantrel::TalkRecognitionUpdate &update);
    // The input's level on each tick while a run records.
    void levelMeasured(double rms);
    // Why listening cannot start or stopped; empty once a run starts.
    void problemFound(const QString &problem);
    // The input went away under a running recognition (which has been stopped).
    void inputStopped();

private:
    void scheduleRmsTick();

    TalkModeDependencies &m_deps;
    Logger m_logger;

    std::unique_ptr<SpeechRecognizer> m_recognizer;
    QString m_recognizerLocale;
    std::unique_ptr<AudioCaptureSource> m_capture;
    quint64 m_runId = 0;
    quint64 m_recognitionGeneration = 0;
    double m_latestRMS = 0;
    bool m_haveRMS = false;
    // Audio held back from the recognizer while the room is quiet (see feedRecognizer).
    QByteArray m_heldAudio;
    bool m_feedingRecognizer = false;
    double m_recognizerEnergyAt = 0;
    VoiceWakeClock::TimerId m_rmsTimer = 0;
    // The input the running recognition records from.
    std::optional<QString> m_inputDeviceUID;
    double m_noiseFloorRMS = 0.0001;
};

} // namespace vantrel
