// One spoken conversation through every real part of talk mode: a PulseAudio daemon of the
// test's own whose default input is a pipe source fed with speech made by espeak-ng and whose
// default output is a null sink; Qt Multimedia records the question from the default input;
// pocketsphinx hears it (with a small grammar, as a synthetic voice is recognised poorly by
// the open model); the runtime sends it with the talk prompt to the development gateway's
// "chat.send", finds the reply in "chat.history" after a few polls, has the speech client
// fetch it as PCM from a loopback server that plays the speech service, and plays it to the
// null sink; the user's voice during playback stops it.
//
// The runtime's clock is a manual one: it stands still while the question is spoken (the
// test moves it past the silence window once the words were heard), steps quickly through
// the history polls, and follows real time while the reply plays, since the barge-in rule
// relates the recognizer's words to the level of the audio that arrives in real time.
//
// The sound server is chosen when Qt Multimedia is first used in a process, so this test runs
// in its own process (its own ctest entry sets VANTREL_PULSE_E2E); elsewhere it skips saying so.

#include "Vantrel/Platform/ElevenLabsClient.h"
#include "Vantrel/Platform/MediaBackendChoice.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/Platform/QtStreamingAudioPlayers.h"
#include "Vantrel/Talk/TalkModeRuntime.h"

#include "../Platform/LoopbackSpeechServer.h"
#include "../Platform/PulseSinkMonitor.h"
#include "../Platform/SpeechTestAudio.h"
#include "../StatusItem/DevGatewayFixture.h"
#include "../VoiceOverlay/PulsePipeSource.h"
#include "MissingTool.h"
#include "PulseAudioTools.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include <cmath>

using namespace vantrel;
using protocol::AnyCodable;
using test::PulseSinkMonitor;
using test::runVoidTask;
using test::waitUntil;

namespace {

// Pocketsphinx restricted to the phrases of the scene; everything else is the shipped
// recognizer.
class PhraseRecognizer final : public SpeechRecognizer
{
public:
    explicit PhraseRecognizer(QStringList phrases)
        : m_phrases(std::move(phrases))
    {
        connect(&m_inner, &SpeechRecognizer::partialResult, this, &SpeechRecognizer::partialResult);
        connect(&m_inner, &SpeechRecognizer::finalResult, this, &SpeechRecognizer::finalResult);
        connect(&m_inner, &SpeechRecognizer::runFailed, this, &SpeechRecognizer::runFailed);
    }
    bool isAvailable() const override { return m_inner.isAvailable(); }
    QString localeIdentifier() const override { return m_inner.localeIdentifier(); }
    quint64 startRun(const SpeechRunOptions &options) override
    {
        SpeechRunOptions restricted = options;
        restricted.phrases = m_phrases;
        return m_inner.startRun(restricted);
    }
    void appendAudio(quint64 runId, const QByteArray &pcm) override { m_inner.appendAudio(runId, pcm); }
    void finishRun(quint64 runId) override { m_inner.finishRun(runId); }
    void cancelRun(quint64 runId) override { m_inner.cancelRun(runId); }
    void addWord(const QString &word, const QString &pronunciation) override { m_inner.addWord(word, pronunciation); }

private:
    PocketSphinxRecognizer m_inner;
    QStringList m_phrases;
};

// A 440 Hz tone at half of full scale, s16le mono: the "speech" the service sends.
QByteArray tone(int rate, int milliseconds)
{
    const int samples = rate * milliseconds / 1000;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(pcm.data());
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(16384 * std::sin(2 * M_PI * 440 * i / rate)), out + i * 2);
    return pcm;
}

class TalkModePulseAudio : public test::DevGatewayFixture
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VANTREL_PULSE_E2E"))
            GTEST_SKIP() << "runs in its own process: ctest -R VantrelTests.PulseTalk$";
        if (const QString missing = test::missingPulseAudioTools(test::PulseAudioUse::daemonAndUtilities);
            !missing.isEmpty())
            VANTREL_MISSING_TOOL() << missing.toStdString();
        if (!PocketSphinxRecognizer::modelForLocale(QStringLiteral("en-US")))
            VANTREL_MISSING_TOOL() << "the pocketsphinx US-English model is not installed";
        DevGatewayFixture::SetUp();
    }
};

} // namespace

TEST_F(TalkModePulseAudio, SpokenQuestionIsAnsweredAloudAndTheUsersVoiceStopsTheAnswer)
{
    test::PulsePipeSource pulse;
    QString error;
    ASSERT_TRUE(pulse.start(&error)) << error.toStdString();
    MediaBackendChoice::applyForProcess();
    PulseSinkMonitor monitor;
    ASSERT_TRUE(monitor.start(&error)) << error.toStdString();
    const QByteArray question = test::synthesizedSpeech(QStringLiteral("what time is it"), &error);
    const QByteArray bargeIn = test::synthesizedSpeech(QStringLiteral("stop talking now"), &error);
    ASSERT_FALSE(question.isEmpty() || bargeIn.isEmpty()) << error.toStdString();

    // The gateway: the speech service's settings, and a reply that shows after two polls.
    gateway->state().config[QStringLiteral("talk")] = AnyCodable::Object {
        { QStringLiteral("apiKey"), QStringLiteral("e2e-secret-key") },
        { QStringLiteral("voiceId"), QStringLiteral("e2e-voice-0001") },
        { QStringLiteral("outputFormat"), QStringLiteral("pcm_16000") },
    };
    gateway->state().chatReplyAfterHistoryPolls = 2;
    gateway->state().chatReplyText = QStringLiteral("It is twelve o'clock, time for lunch.");

    // The speech service answers with eight seconds of sound in 100 ms chunks.
    test::LoopbackSpeechServer speechServer;
    const int replyMilliseconds = 8000;
    const QByteArray replyAudio = tone(16000, replyMilliseconds);
    for (qsizetype at = 0; at < replyAudio.size(); at += 3200)
        speechServer.answer.chunks << replyAudio.mid(at, 3200);
    QNetworkAccessManager network;

    QtPcmStreamPlayer pcmPlayer;
    QtMp3StreamPlayer mp3Player;
    auto clock = std::make_shared<ManualVoiceWakeClock>();
    QStringList phases;
    TalkModeRuntime::Dependencies deps = TalkModeRuntime::live(connection.get(), nullptr, &pcmPlayer, &mp3Player);
    deps.localeID = [] { return QStringLiteral("en-US"); };
    deps.makeRecognizer = [](const QString &) -> std::unique_ptr<SpeechRecognizer> {
        return std::make_unique<PhraseRecognizer>(
            QStringList { QStringLiteral("what time is it"), QStringLiteral("stop talking now") });
    };
    deps.clock = clock;
    // The test steps the clock faster than the loopback peers answer under load: the reply's
    // deadline is no part of this test.
    deps.replyTimeoutSeconds = 3600;
    deps.environment = [] { return TalkModeGatewayConfigParser::Environment {}; };
    deps.updatePhase = [&phases](TalkModePhase phase) { phases << talkModePhaseName(phase); };
    const QUrl speechUrl = speechServer.url();
    deps.makeSpeechClient = [speechUrl, &network](const QString &key) -> std::unique_ptr<TextToSpeechClient> {
        return std::make_unique<ElevenLabsClient>(key, ElevenLabsClient::Options { speechUrl, 10000, 10000 }, &network);
    };
    TalkModeRuntime runtime(std::move(deps));

    ASSERT_TRUE(runVoidTask(runtime.setEnabled(true), 15000));
    ASSERT_EQ(runtime.phase(), TalkModePhase::listening) << "no default input from the test's sound server";
    ASSERT_TRUE(runtime.isRecognizing());

    // The question, spoken while the runtime's clock stands still: the words are heard, and
    // the utterance ends only when the silence window has passed on that clock.
    pulse.play(test::silenceSamples(300) + question + test::silenceSamples(600));
    ASSERT_TRUE(waitUntil(
        [&] { return !pulse.isPlaying() && runtime.lastTranscript() == QStringLiteral("what time is it"); }, 60000))
        << runtime.lastTranscript().toStdString();
    EXPECT_EQ(runtime.phase(), TalkModePhase::listening);
    EXPECT_EQ(requestsOf(QStringLiteral("chat.send")), 0);

    // Past the silence window the question goes out; the history polls run on the clock.
    const auto advanceUntil = [&](const std::function<bool()> &done) {
        return waitUntil(
            [&] {
                if (done())
                    return true;
                clock->advance(0.1);
                return done();
            },
            30000);
    };
    ASSERT_TRUE(advanceUntil([&] { return runtime.phase() == TalkModePhase::speaking; }));
    ASSERT_EQ(requestsOf(QStringLiteral("chat.send")), 1);
    const AnyCodable sent = lastParams(QStringLiteral("chat.send"));
    const QString message = sent.find(QStringLiteral("message"))->asString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Talk Mode active. Reply in a concise, spoken tone.")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("\n\nwhat time is it"))) << message.toStdString();
    EXPECT_EQ(sent.find(QStringLiteral("sessionKey"))->asString(), QStringLiteral("agent:main:main"));
    EXPECT_GE(requestsOf(QStringLiteral("chat.history")), 2); // the reply showed after polls

    // It plays into the null sink, and the microphone stays open to hear the user.
    const qint64 mark = monitor.recordedSamples();
    ASSERT_TRUE(waitUntil([&] { return monitor.loudSamplesSince(mark) >= PulseSinkMonitor::sampleRate / 4; }, 20000));
    EXPECT_EQ(PulseSinkMonitor::sinkInputCount(), 1);
    EXPECT_TRUE(runtime.isRecognizing());

    // The reply was asked of the speech service as PCM, with the key in its header only.
    ASSERT_EQ(speechServer.received.size(), 1);
    const test::SpeechServerRequest &synthesis = speechServer.received.constFirst();
    EXPECT_EQ(synthesis.path, "/v1/text-to-speech/e2e-voice-0001/stream?output_format=pcm_16000");
    EXPECT_EQ(synthesis.headers.value("xi-api-key"), "e2e-secret-key");
    EXPECT_TRUE(synthesis.body.contains("It is twelve o'clock, time for lunch."));

    // The user talks over the reply; from here until the reply is cut off the clock follows
    // real time. It stands still afterwards, so the rest of the words start no new turn.
    QElapsedTimer realTime;
    realTime.start();
    double followed = 0;
    const auto followRealTime = [&] {
        const double elapsed = double(realTime.elapsed()) / 1000.0;
        if (elapsed > followed) {
            clock->advance(elapsed - followed);
            followed = elapsed;
        }
    };
    pulse.play(test::silenceSamples(300) + bargeIn + test::silenceSamples(600));
    ASSERT_TRUE(waitUntil(
        [&] {
            followRealTime();
            return runtime.lastInterruptedAtSeconds().has_value() && !runtime.isTurnRunning();
        },
        60000));
    // Cut off well before the end of the eight seconds, and the sink fell silent.
    EXPECT_GT(*runtime.lastInterruptedAtSeconds(), 0.0);
    EXPECT_LT(*runtime.lastInterruptedAtSeconds(), replyMilliseconds / 1000.0 - 1);
    EXPECT_TRUE(waitUntil([] { return PulseSinkMonitor::sinkInputCount() == 0; }, 10000));
    const qint64 afterStop = monitor.recordedSamples();
    ASSERT_TRUE(
        waitUntil([&] { return monitor.recordedSamples() - afterStop >= PulseSinkMonitor::sampleRate / 3; }, 10000));
    EXPECT_EQ(monitor.loudSamplesSince(afterStop), 0);
    EXPECT_LT(monitor.loudSamplesSince(mark), replyMilliseconds * PulseSinkMonitor::sampleRate / 1000 / 2);

    // Listening again, with the same microphone.
    EXPECT_EQ(runtime.phase(), TalkModePhase::listening);
    EXPECT_TRUE(runtime.isRecognizing());
    EXPECT_EQ(phases.filter(QStringLiteral("speaking")).size(), 1);
    EXPECT_EQ(requestsOf(QStringLiteral("chat.send")), 1);

    ASSERT_TRUE(runVoidTask(runtime.setEnabled(false)));
    EXPECT_EQ(runtime.phase(), TalkModePhase::idle);
    EXPECT_FALSE(runtime.isRecognizing());
}
