#pragma once
// A hosted text-to-speech service as talk mode uses it: synthesis streamed chunk by chunk as
// the service sends it, and the account's voice list. ElevenLabsClient speaks to the real
// service (or to a loopback server in tests); the validation rules decide what may be sent.

#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelKit/Talk/StreamingAudioPlaying.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

struct TextToSpeechRequest
{
    QString text;
    std::optional<QString> modelId;
    std::optional<QString> outputFormat;
    std::optional<double> speed;
    std::optional<double> stability;
    std::optional<double> similarity;
    std::optional<double> style;
    std::optional<bool> speakerBoost;
    std::optional<quint32> seed;
    std::optional<QString> normalize;
    std::optional<QString> language;
    std::optional<int> latencyTier;

    friend bool operator==(const TextToSpeechRequest &, const TextToSpeechRequest &) = default;
};

struct TextToSpeechVoice
{
    QString voiceId;
    std::optional<QString> name;
    friend bool operator==(const TextToSpeechVoice &, const TextToSpeechVoice &) = default;
};

// A failed request: its HTTP status (0 when none came) and a readable reason.
class TextToSpeechError : public VantrelError
{
public:
    TextToSpeechError(int status, const QString &message)
        : VantrelError(message)
        , m_status(status)
        , m_message(message)
    {
    }
    int status() const { return m_status; }
    QString message() const override { return m_message; }

private:
    int m_status;
    QString m_message;
};

class TextToSpeechClient
{
public:
    virtual ~TextToSpeechClient() = default;
    // Starts the request at once and returns without waiting; the audio arrives through the
    // chunks, whose next() throws TextToSpeechError when the request fails or is cut off.
    virtual std::shared_ptr<StreamingAudioChunks> streamSynthesize(
        const QString &voiceId, const TextToSpeechRequest &request)
        = 0;
    // The account's voices in the service's order; throws TextToSpeechError.
    virtual QCoro::Task<QList<TextToSpeechVoice>> listVoices() = 0;
};

namespace TextToSpeechValidation {

// Trimmed; only "mp3_..." and "pcm_..." formats can be played here.
std::optional<QString> outputFormat(const std::optional<QString> &value);
// Two lower-case letters a to z, after trimming and lower-casing.
std::optional<QString> language(const std::optional<QString> &value);
// "auto", "on" or "off", after trimming and lower-casing.
std::optional<QString> normalize(const std::optional<QString> &value);
// rate / 175 when a rate above 0 is given, else the speed; kept only strictly between 0.5 and 2.
std::optional<double> speed(std::optional<double> speed, std::optional<qint64> rateWPM);
// For "eleven_v3" only 0, 0.5 and 1; for other models 0 to 1.
std::optional<double> stability(std::optional<double> value, const std::optional<QString> &modelId);
// 0 to 1 inclusive.
std::optional<double> unitInterval(std::optional<double> value);
std::optional<quint32> seed(std::optional<qint64> value);
std::optional<int> latencyTier(std::optional<qint64> value);
// The sample rate of a "pcm_<rate>" format; none for any other.
std::optional<int> pcmSampleRate(const std::optional<QString> &format);

} // namespace TextToSpeechValidation
} // namespace vantrel
