#pragma once
// The ElevenLabs text-to-speech API over QNetworkAccessManager.
//
//   POST <base>/v1/text-to-speech/<voice id>/stream[?output_format=..&optimize_streaming_latency=..]
//        JSON {text, model_id, voice_settings{stability, similarity_boost, style,
//        use_speaker_boost, speed}, seed, apply_text_normalization, language_code}
//   GET  <base>/v1/voices -> {"voices": [{"voice_id", "name"}, ...]}
//
// The API key travels only in the "xi-api-key" header and only to an https base URL (plain
// http is allowed to loopback, for tests); it is never logged. The voice id is
// percent-encoded into the path, since it may come from a reply's directive.

#include "TextToSpeechClient.h"

#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace vantrel {

class ElevenLabsClient final : public TextToSpeechClient
{
public:
    static constexpr char defaultBaseUrl[] = "https://api.elevenlabs.io";
    // The user default that points talk mode at another service address.
    static constexpr char baseUrlDefaultsKey[] = "vantrel.talkSpeechBaseURL";

    struct Options
    {
        QUrl baseUrl = QUrl(QString::fromLatin1(defaultBaseUrl));
        int requestTimeoutMs = 45000;
        int listVoicesTimeoutMs = 15000;
    };

    // Requests go through `network`, which outlives the client and its streams (the app's
    // talk mode shares one, so connections are reused); without one the client makes its own,
    // and its streams end when it goes.
    ElevenLabsClient(QString apiKey, Options options, QNetworkAccessManager *network = nullptr);
    ~ElevenLabsClient() override;

    // The base URL from the user defaults, else the service's own.
    static QUrl configuredBaseUrl();
    // Whether the key may be sent to this base URL: https, or http to a loopback address.
    static bool isSafeBaseUrl(const QUrl &url);

    std::shared_ptr<StreamingAudioChunks> streamSynthesize(
        const QString &voiceId, const TextToSpeechRequest &request) override;
    QCoro::Task<QList<TextToSpeechVoice>> listVoices() override;

    // The request's body and URL, for tests of the wire shape.
    static QByteArray synthesisBody(const TextToSpeechRequest &request);
    QUrl synthesisUrl(const QString &voiceId, const TextToSpeechRequest &request) const;

private:
    QString m_apiKey;
    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    QNetworkAccessManager *m_network;
};

} // namespace vantrel
