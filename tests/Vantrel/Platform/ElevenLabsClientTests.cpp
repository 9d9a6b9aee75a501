// The hosted speech client against a loopback HTTP server that plays the service: chunked
// PCM, an error status, a truncated stream and the voice list, recording what it received.

#include "Vantrel/Platform/ElevenLabsClient.h"

#include "LoopbackSpeechServer.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace vantrel;
using test::runTask;

namespace {

using SpeechServer = test::LoopbackSpeechServer;
using test::SpeechServerRequest;

QCoro::Task<QByteArray> readAll(std::shared_ptr<StreamingAudioChunks> stream)
{
    QByteArray all;
    for (;;) {
        auto chunk = co_await stream->next();
        if (!chunk)
            co_return all;
        all += *chunk;
    }
}

} // namespace

TEST(ElevenLabsClient, StreamsSynthesisAndSendsTheKeyOnlyInTheHeader)
{
    SpeechServer server;
    server.answer.chunks = { QByteArray(4410, '\1'), QByteArray(2000, '\2') };
    QNetworkAccessManager network;
    ElevenLabsClient client(QStringLiteral("secret-key"), { server.url(), 5000, 5000 }, &network);
    TextToSpeechRequest request;
    request.text = QStringLiteral("Hello there.");
    request.modelId = QStringLiteral("eleven_v3");
    request.outputFormat = QStringLiteral("pcm_44100");
    request.stability = 0.5;
    request.seed = 42;
    request.language = QStringLiteral("en");
    request.latencyTier = 2;
    const auto audio = runTask(readAll(client.streamSynthesize(QStringLiteral("voice/../x?"), request)));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->size(), 6410);
    ASSERT_EQ(server.received.size(), 1);
    const SpeechServerRequest &got = server.received.constFirst();
    EXPECT_EQ(got.method, "POST");
    // The directive's voice cannot leave its path segment.
    EXPECT_EQ(
        got.path, "/v1/text-to-speech/voice%2F..%2Fx%3F/stream?output_format=pcm_44100&optimize_streaming_latency=2");
    EXPECT_EQ(got.headers.value("xi-api-key"), "secret-key");
    const QJsonObject body = QJsonDocument::fromJson(got.body).object();
    EXPECT_EQ(body.value(QStringLiteral("text")).toString(), QStringLiteral("Hello there."));
    EXPECT_EQ(body.value(QStringLiteral("model_id")).toString(), QStringLiteral("eleven_v3"));
    EXPECT_EQ(body.value(QStringLiteral("seed")).toInt(), 42);
    EXPECT_EQ(body.value(QStringLiteral("language_code")).toString(), QStringLiteral("en"));
    EXPECT_EQ(
        body.value(QStringLiteral("voice_settings")).toObject().value(QStringLiteral("stability")).toDouble(), 0.5);
    EXPECT_FALSE(body.contains(QStringLiteral("apiKey")));
}

TEST(ElevenLabsClient, ErrorStatusAndTruncatedStreamFail)
{
    SpeechServer server;
    QNetworkAccessManager network;
    ElevenLabsClient client(QStringLiteral("k"), { server.url(), 5000, 5000 }, &network);
    TextToSpeechRequest request;
    request.text = QStringLiteral("x");
    server.answer.status = 401;
    server.answer.chunks = { QByteArray(R"({"detail":{"message":"invalid api key"}})") };
    try {
        runTask(readAll(client.streamSynthesize(QStringLiteral("v"), request)));
        ADD_FAILURE() << "an error status must fail the stream";
    } catch (const TextToSpeechError &e) {
        EXPECT_EQ(e.status(), 401);
        EXPECT_TRUE(e.message().contains(QStringLiteral("invalid api key")));
    }
    server.answer = {};
    server.answer.truncate = true;
    EXPECT_THROW(runTask(readAll(client.streamSynthesize(QStringLiteral("v"), request))), TextToSpeechError);
}

TEST(ElevenLabsClient, ListsVoicesInOrder)
{
    SpeechServer server;
    server.answer.chunks
        = { QByteArray(R"({"voices":[{"voice_id":"a1","name":"Ada"},{"voice_id":"b2"},{"name":"no id"}]})") };
    QNetworkAccessManager network;
    ElevenLabsClient client(QStringLiteral("k"), { server.url(), 5000, 5000 }, &network);
    const auto voices = runTask(client.listVoices());
    ASSERT_TRUE(voices);
    EXPECT_EQ(*voices,
        (QList<TextToSpeechVoice> {
            { QStringLiteral("a1"), QStringLiteral("Ada") }, { QStringLiteral("b2"), std::nullopt } }));
    EXPECT_EQ(server.received.value(0).path, "/v1/voices");
    server.answer.status = 500;
    EXPECT_THROW(runTask(client.listVoices()), TextToSpeechError);
}

TEST(ElevenLabsClient, KeyGoesOnlyToHttpsOrLoopback)
{
    EXPECT_TRUE(ElevenLabsClient::isSafeBaseUrl(QUrl(QStringLiteral("https://api.elevenlabs.io"))));
    EXPECT_TRUE(ElevenLabsClient::isSafeBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:8080"))));
    EXPECT_TRUE(ElevenLabsClient::isSafeBaseUrl(QUrl(QStringLiteral("http://[::1]:8080"))));
    EXPECT_FALSE(ElevenLabsClient::isSafeBaseUrl(QUrl(QStringLiteral("http://example.com"))));
    EXPECT_FALSE(ElevenLabsClient::isSafeBaseUrl(QUrl(QStringLiteral("ftp://127.0.0.1"))));
    ElevenLabsClient client(QStringLiteral("k"), { QUrl(QStringLiteral("http://example.com")), 5000, 5000 });
    EXPECT_THROW(runTask(readAll(client.streamSynthesize(QStringLiteral("v"), {}))), TextToSpeechError);
}

TEST(ElevenLabsClient, ValidationRules)
{
    namespace V = TextToSpeechValidation;
    EXPECT_EQ(V::outputFormat(QStringLiteral(" pcm_16000 ")), QStringLiteral("pcm_16000"));
    EXPECT_EQ(V::outputFormat(QStringLiteral("opus_48000")), std::nullopt);
    EXPECT_EQ(V::pcmSampleRate(QStringLiteral("PCM_16000")), 16000);
    EXPECT_EQ(V::pcmSampleRate(QStringLiteral("mp3_22050")), std::nullopt);
    EXPECT_EQ(V::language(QStringLiteral(" EN ")), QStringLiteral("en"));
    EXPECT_EQ(V::language(QStringLiteral("eng")), std::nullopt);
    EXPECT_EQ(V::normalize(QStringLiteral(" On ")), QStringLiteral("on"));
    EXPECT_EQ(V::speed(std::nullopt, 175), 1.0);
    EXPECT_EQ(V::speed(std::nullopt, 350), std::nullopt);
    EXPECT_EQ(V::stability(0.3, QStringLiteral("eleven_v3")), std::nullopt);
    EXPECT_EQ(V::stability(0.5, QStringLiteral("eleven_v3")), 0.5);
    EXPECT_EQ(V::stability(0.3, QStringLiteral("other")), 0.3);
    EXPECT_EQ(V::seed(-1), std::nullopt);
    EXPECT_EQ(V::seed(4294967296LL), std::nullopt);
    EXPECT_EQ(V::seed(4294967295LL), 4294967295u);
    EXPECT_EQ(V::latencyTier(5), std::nullopt);
    EXPECT_EQ(V::latencyTier(4), 4);
}
