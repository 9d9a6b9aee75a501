#pragma once
// What reached the test-owned PulseAudio daemon's null sink: parec records the sink's monitor
// source (the null sink runs on its own clock, so silence arrives as zeros at real-time pace),
// and pactl lists the streams playing into it. Both talk to the daemon PULSE_SERVER names,
// which PulsePipeSource::start() set for this process and its children.

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vantrel::test {

class PulseSinkMonitor
{
public:
    static constexpr int sampleRate = 8000; // mono s16le

    ~PulseSinkMonitor()
    {
        if (m_recorder) {
            m_recorder->disconnect();
            m_recorder->kill();
            m_recorder->waitForFinished(3000);
        }
    }

    static bool toolsInstalled()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
    }

    bool start(QString *error)
    {
        m_recorder = std::make_unique<QProcess>();
        QObject::connect(m_recorder.get(), &QProcess::readyReadStandardOutput, m_recorder.get(),
            [this] { m_recorded += m_recorder->readAllStandardOutput(); });
        m_recorder->start(QStringLiteral("parec"),
            { QStringLiteral("--device=null.monitor"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                QStringLiteral("--rate=%1").arg(sampleRate), QStringLiteral("--channels=1"),
                QStringLiteral("--latency-msec=20") });
        if (!m_recorder->waitForStarted(5000)) {
            if (error)
                *error = QStringLiteral("parec did not start");
            return false;
        }
        return true;
    }

    // Samples recorded so far: a mark to count from.
    qint64 recordedSamples() const { return m_recorded.size() / 2; }

    // Samples after `from` whose magnitude is above a tenth of full scale (speech or a tone
    // played at a usual level; the null sink's silence is exact zeros).
    qint64 loudSamplesSince(qint64 from) const
    {
        qint64 loud = 0;
        const auto *data = reinterpret_cast<const uchar *>(m_recorded.constData());
        for (qint64 i = std::max<qint64>(from, 0); i < recordedSamples(); ++i) {
            if (std::abs(int(qFromLittleEndian<qint16>(data + i * 2))) > 3277)
                ++loud;
        }
        return loud;
    }

    // The streams playing into the daemon's sinks now.
    static int sinkInputCount()
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
            { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") });
        if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
            return -1;
        const QList<QByteArray> lines = pactl.readAllStandardOutput().split('\n');
        return int(std::count_if(
            lines.begin(), lines.end(), [](const QByteArray &line) { return !line.trimmed().isEmpty(); }));
    }

private:
    std::unique_ptr<QProcess> m_recorder;
    QByteArray m_recorded;
};

} // namespace vantrel::test
