#pragma once
// The contract of players that play speech audio while it still arrives from a text-to-speech
// service: one for an encoded (MP3) byte stream, one for raw PCM samples at a given rate.
// Shared code holds a player through these without knowing which one it is; the talk mode's
// players implement them.

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vantrel {

// The chunks of one utterance in arrival order. next() gives nothing at the end and throws
// when the stream failed.
class StreamingAudioChunks
{
public:
    virtual ~StreamingAudioChunks() = default;
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
};

// How a playback ended: at the end of the stream, or cut short at a position.
struct StreamingPlaybackResult
{
    bool finished = false;
    std::optional<double> interruptedAt; // seconds into the audio
    friend bool operator==(const StreamingPlaybackResult &, const StreamingPlaybackResult &) = default;
};

class StreamingAudioPlaying
{
public:
    virtual ~StreamingAudioPlaying() = default;
    // Plays the chunks as they arrive; returns when playback ended or was stopped. Never throws.
    virtual QCoro::Task<StreamingPlaybackResult> play(std::shared_ptr<StreamingAudioChunks> stream) = 0;
    // Stops playback; the position in seconds where it was interrupted, if known.
    virtual std::optional<double> stop() = 0;
};

class PCMStreamingAudioPlaying
{
public:
    virtual ~PCMStreamingAudioPlaying() = default;
    virtual QCoro::Task<StreamingPlaybackResult> play(std::shared_ptr<StreamingAudioChunks> stream, double sampleRate)
        = 0;
    virtual std::optional<double> stop() = 0;
};

} // namespace vantrel
