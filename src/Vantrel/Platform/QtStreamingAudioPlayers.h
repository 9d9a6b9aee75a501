#pragma once
// The speech players of talk mode over Qt Multimedia, main thread only.
//
// QtPcmStreamPlayer writes raw s16le mono samples to a QAudioSink on the default output in
// push mode as the chunks arrive, so speech starts with the first chunk. QtMp3StreamPlayer
// collects the whole MP3 stream first and then plays it with QMediaPlayer, whose decoding of
// a growing device is unreliable on Qt 6.4; it only serves the rare retry.
//
// A play ends when the audio has played to its end (finished), when stop() is called (not
// finished, with the position in seconds), or when the stream fails or the device refuses
// the format (not finished, no position).

#include "VantrelKit/Talk/StreamingAudioPlaying.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QAudioSink;
class QIODevice;
class QMediaPlayer;
class QAudioOutput;
class QBuffer;

namespace vantrel {

class QtPcmStreamPlayer final : public QObject, public PCMStreamingAudioPlaying
{
    Q_OBJECT
public:
    explicit QtPcmStreamPlayer(QObject *parent = nullptr);
    ~QtPcmStreamPlayer() override;

    QCoro::Task<StreamingPlaybackResult> play(std::shared_ptr<StreamingAudioChunks> stream, double sampleRate) override;
    std::optional<double> stop() override;

    // Milliseconds from the first chunk's arrival to its being written to the sink, for the
    // last play; none before any chunk was written.
    std::optional<double> firstChunkLatencyMs() const { return m_firstChunkLatencyMs; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> pump(std::shared_ptr<StreamingAudioChunks> stream, quint64 playId);
    void drain();
    void finishSink();

    quint64 m_playId = 0;
    QAudioSink *m_sink = nullptr;
    QPointer<QIODevice> m_io;
    QByteArray m_pending;
    bool m_streamEnded = false;
    bool m_streamFailed = false;
    std::optional<std::optional<double>> m_stoppedAt;
    QTimer m_drainTimer;
    QElapsedTimer m_firstChunkClock;
    std::optional<double> m_firstChunkLatencyMs;
};

class QtMp3StreamPlayer final : public QObject, public StreamingAudioPlaying
{
    Q_OBJECT
public:
    explicit QtMp3StreamPlayer(QObject *parent = nullptr);
    ~QtMp3StreamPlayer() override;

    QCoro::Task<StreamingPlaybackResult> play(std::shared_ptr<StreamingAudioChunks> stream) override;
    std::optional<double> stop() override;

Q_SIGNALS:
    void changed();

private:
    quint64 m_playId = 0;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    QBuffer *m_buffer = nullptr;
    bool m_active = false; // a play is collecting or playing
    bool m_ended = false;
    bool m_failed = false;
    std::optional<std::optional<double>> m_stoppedAt;
};

} // namespace vantrel
