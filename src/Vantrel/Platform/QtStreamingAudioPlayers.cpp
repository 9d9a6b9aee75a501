#include "QtStreamingAudioPlayers.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Async/NextSignal.h"

#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>

namespace vantrel {

QtPcmStreamPlayer::QtPcmStreamPlayer(QObject *parent)
    : QObject(parent)
{
    m_drainTimer.setInterval(10);
    connect(&m_drainTimer, &QTimer::timeout, this, &QtPcmStreamPlayer::drain);
}

QtPcmStreamPlayer::~QtPcmStreamPlayer()
{
    finishSink();
}

void QtPcmStreamPlayer::finishSink()
{
    m_drainTimer.stop();
    if (m_sink) {
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
    }
    m_io = nullptr;
    m_pending.clear();
}

QCoro::Task<void> QtPcmStreamPlayer::pump(std::shared_ptr<StreamingAudioChunks> stream, quint64 playId)
{
    QPointer<QtPcmStreamPlayer> self(this);
    for (;;) {
        std::optional<QByteArray> chunk;
        try {
            chunk = co_await stream->next();
        } catch (...) {
            if (self && m_playId == playId) {
                m_streamFailed = true;
                Q_EMIT changed();
            }
            co_return;
        }
        if (!self || m_playId != playId)
            co_return;
        if (!chunk) {
            m_streamEnded = true;
            Q_EMIT changed();
            co_return;
        }
        if (!m_firstChunkLatencyMs && m_pending.isEmpty())
            m_firstChunkClock.start();
        m_pending.append(*chunk);
        drain();
    }
}

void QtPcmStreamPlayer::drain()
{
    if (!m_io || !m_sink)
        return;
    // Whole samples only: an odd byte waits for its partner in the next chunk.
    qsizetype writable = std::min<qsizetype>(m_pending.size(), m_sink->bytesFree());
    writable -= writable % 2;
    if (writable > 0) {
        const qint64 written = m_io->write(m_pending.constData(), writable);
        if (written > 0) {
            if (!m_firstChunkLatencyMs)
                m_firstChunkLatencyMs = double(m_firstChunkClock.nsecsElapsed()) / 1e6;
            m_pending.remove(0, written);
        }
    }
    if (m_pending.size() >= 2) {
        if (!m_drainTimer.isActive())
            m_drainTimer.start();
    } else {
        m_drainTimer.stop();
        Q_EMIT changed();
    }
}

QCoro::Task<StreamingPlaybackResult> QtPcmStreamPlayer::play(
    std::shared_ptr<StreamingAudioChunks> stream, double sampleRate)
{
    stop();
    const quint64 playId = ++m_playId;
    m_streamEnded = false;
    m_streamFailed = false;
    m_stoppedAt.reset();
    m_firstChunkLatencyMs.reset();

    QAudioFormat format;
    format.setSampleRate(int(sampleRate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(format) || sampleRate <= 0)
        co_return StreamingPlaybackResult { false, std::nullopt };
    m_sink = new QAudioSink(device, format, this);
    m_io = m_sink->start();
    if (!m_io) {
        finishSink();
        co_return StreamingPlaybackResult { false, std::nullopt };
    }
    connect(m_sink, &QAudioSink::stateChanged, this, &QtPcmStreamPlayer::changed);
    runDetached(pump(stream, playId), QStringLiteral("Audio: play a stream"));

    QPointer<QtPcmStreamPlayer> self(this);
    for (;;) {
        if (!self)
            co_return StreamingPlaybackResult { false, std::nullopt };
        if (m_playId != playId)
            co_return StreamingPlaybackResult { false, m_stoppedAt.value_or(std::nullopt) };
        if (m_stoppedAt)
            co_return StreamingPlaybackResult { false, *m_stoppedAt };
        if (m_streamFailed) {
            finishSink();
            co_return StreamingPlaybackResult { false, std::nullopt };
        }
        if (m_sink && m_sink->error() != QAudio::NoError && m_sink->error() != QAudio::UnderrunError) {
            finishSink();
            co_return StreamingPlaybackResult { false, std::nullopt };
        }
        // Played out: the stream ended, everything was written and the sink ran dry.
        if (m_streamEnded && m_pending.size() < 2 && m_sink && m_sink->state() == QAudio::IdleState) {
            finishSink();
            co_return StreamingPlaybackResult { true, std::nullopt };
        }
        co_await NextSignal(this, &QtPcmStreamPlayer::changed);
    }
}

std::optional<double> QtPcmStreamPlayer::stop()
{
    if (!m_sink || m_stoppedAt)
        return std::nullopt;
    const std::optional<double> at = double(m_sink->processedUSecs()) / 1e6;
    m_stoppedAt = at;
    finishSink();
    Q_EMIT changed();
    return at;
}

QtMp3StreamPlayer::QtMp3StreamPlayer(QObject *parent)
    : QObject(parent)
{
}

QtMp3StreamPlayer::~QtMp3StreamPlayer() = default;

QCoro::Task<StreamingPlaybackResult> QtMp3StreamPlayer::play(std::shared_ptr<StreamingAudioChunks> stream)
{
    stop();
    const quint64 playId = ++m_playId;
    m_ended = false;
    m_failed = false;
    m_stoppedAt.reset();
    m_active = true;
    QPointer<QtMp3StreamPlayer> self(this);
    auto done = [this, self, playId](StreamingPlaybackResult result) {
        if (self && m_playId == playId)
            m_active = false;
        return result;
    };

    QByteArray data;
    try {
        for (;;) {
            auto chunk = co_await stream->next();
            if (!self)
                co_return StreamingPlaybackResult { false, std::nullopt };
            if (m_playId != playId || m_stoppedAt)
                co_return StreamingPlaybackResult { false, m_stoppedAt.value_or(std::nullopt) };
            if (!chunk)
                break;
            data.append(*chunk);
        }
    } catch (...) {
        co_return done(StreamingPlaybackResult { false, std::nullopt });
    }
    if (!self || m_playId != playId)
        co_return done(StreamingPlaybackResult { false, std::nullopt });
    if (data.isEmpty())
        co_return done(StreamingPlaybackResult { false, std::nullopt });

    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(m_player);
    m_player->setAudioOutput(m_output);
    m_buffer = new QBuffer(m_player);
    m_buffer->setData(data);
    m_buffer->open(QIODevice::ReadOnly);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            m_ended = true;
        else if (status == QMediaPlayer::InvalidMedia)
            m_failed = true;
        Q_EMIT changed();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] {
        m_failed = true;
        Q_EMIT changed();
    });
    m_player->setSourceDevice(m_buffer, QUrl(QStringLiteral("speech.mp3")));
    m_player->play();

    for (;;) {
        if (!self)
            co_return done(StreamingPlaybackResult { false, std::nullopt });
        if (m_stoppedAt || m_playId != playId)
            co_return done(StreamingPlaybackResult { false, m_stoppedAt.value_or(std::nullopt) });
        if (m_ended || m_failed) {
            const bool finished = m_ended && !m_failed;
            m_player->deleteLater();
            m_player = nullptr;
            co_return done(StreamingPlaybackResult { finished, std::nullopt });
        }
        co_await NextSignal(this, &QtMp3StreamPlayer::changed);
    }
}

std::optional<double> QtMp3StreamPlayer::stop()
{
    if (!m_active || m_stoppedAt)
        return std::nullopt;
    // Still collecting the stream: stopped before the first sound.
    std::optional<double> at = 0.0;
    if (m_player) {
        at = double(m_player->position()) / 1000.0;
        m_player->stop();
        m_player->deleteLater();
        m_player = nullptr;
    }
    m_stoppedAt = at;
    m_active = false;
    Q_EMIT changed();
    return at;
}

} // namespace vantrel
