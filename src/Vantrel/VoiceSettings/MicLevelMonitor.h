#pragma once
// The live input level of the system default input, for the voice settings' level meter: its
// own audio capture, one level per 512 frames, smoothed, delivered on the main thread. The
// level maps -50 dBFS and below to 0 and 0 dBFS to 1, linear in decibels between.

#include "Vantrel/Platform/AudioCaptureSource.h"

#include "VantrelKit/Logging/Logger.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class MicLevelMonitor : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        std::function<std::unique_ptr<AudioCaptureSource>()> makeCaptureSource;
        std::function<std::optional<QString>()> defaultInputDeviceUID;
        std::function<QSet<QString>()> aliveInputDeviceUIDs;
        std::function<QString()> defaultInputDeviceSummary;
    };
    static Dependencies live();

    static constexpr int framesPerLevel = 512;

    explicit MicLevelMonitor(Dependencies dependencies, QObject *parent = nullptr);
    ~MicLevelMonitor() override;

    // Keeps `onLevel` and, when not running, opens the default input. A running monitor only
    // changes where the levels go. Returns the reason when the input cannot be opened.
    std::optional<QString> start(std::function<void(double)> onLevel);
    void stop();
    bool isRunning() const { return m_running; }
    double smoothedLevel() const { return m_smoothed; }

    // 16-bit samples to the 0..1 level; 0 for no samples.
    static double normalizedLevel(const qint16 *samples, qsizetype count);
    static double smoothed(double previous, double level) { return level * 0.55 + previous * 0.45; }
    // The meter's decibel readout of a level.
    static double decibels(double level) { return level * 50.0 - 50.0; }

private:
    void onAudio(const QByteArray &pcm);
    void push(double level);

    Dependencies m_deps;
    Logger m_logger;
    std::unique_ptr<AudioCaptureSource> m_capture;
    std::function<void(double)> m_update;
    bool m_running = false;
    double m_smoothed = 0;
    QByteArray m_pending; // samples short of a whole block
};

} // namespace vantrel
