#include "VantrelKit/Platform/FakeSpeechSynthesizerEngine.h"
#include "VantrelKit/Platform/QtSpeechSynthesizerEngine.h"
#include "VantrelKit/Talk/TalkSystemSpeechSynthesizer.h"

#include "TestSupport.h"

#include "../QStringPrinter.h"

#include <gtest/gtest.h>

namespace TalkSystemSpeechSynthesizerTests {

using namespace vantrel;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// One speak() call driven from the test, with its outcome recorded.
struct Call
{
    bool done = false;
    std::optional<TalkSpeechError::Kind> error;
    QString message;
    int starts = 0;
    QCoro::Task<void> task;

    void run(TalkSystemSpeechSynthesizer &synth, const QString &text, CancellationToken cancel = {},
        std::optional<QString> language = std::nullopt)
    {
        task = [](Call *self, TalkSystemSpeechSynthesizer &s, QString t, CancellationToken c,
                   std::optional<QString> l) -> QCoro::Task<void> {
            try {
                co_await s.speak(
                    t, l, [self] { ++self->starts; }, c);
            } catch (const TalkSpeechError &e) {
                self->error = e.kind();
                self->message = e.message();
            }
            self->done = true;
        }(this, synth, text, cancel, language);
    }
};

// The watchdog scale: the real length-based limit (at least 3 s) for tests that must never time
// out on a busy machine, a thousandth of it for the one that waits for the time-out.
struct Fixture
{
    explicit Fixture(double watchdogScale = 1.0)
        : synth { std::unique_ptr<SpeechSynthesizerEngine>(engine), watchdogScale }
    {
    }

    FakeSpeechSynthesizerEngine *engine = new FakeSpeechSynthesizerEngine;
    TalkSystemSpeechSynthesizer synth;
};

} // namespace

TEST(TalkSystemSpeechSynthesizer, SpeaksUntilTheEngineFinishes)
{
    Fixture f;
    Call call;
    call.run(f.synth, u("  Hello there \n"), {}, u("de"));
    ASSERT_EQ(f.engine->utterances().size(), 1);
    EXPECT_EQ(f.engine->utterances().first().text, u("Hello there"));
    EXPECT_EQ(f.engine->utterances().first().language, u("de"));
    const quint64 id = f.engine->current();
    f.engine->reportStarted(id);
    f.engine->reportStarted(id);
    EXPECT_EQ(call.starts, 1);
    EXPECT_FALSE(call.done);
    f.engine->reportFinished(id);
    EXPECT_TRUE(test::waitUntil([&] { return call.done; }));
    EXPECT_FALSE(call.error);
}

TEST(TalkSystemSpeechSynthesizer, BlankTextLeavesSpeechInProgressAlone)
{
    Fixture f;
    Call first;
    first.run(f.synth, u("first"));
    const int stops = f.engine->stopCount();
    Call blank;
    blank.run(f.synth, u(" \n\t "));
    EXPECT_TRUE(test::waitUntil([&] { return blank.done; }));
    EXPECT_FALSE(blank.error);
    EXPECT_EQ(blank.starts, 0);
    EXPECT_EQ(f.engine->stopCount(), stops);
    EXPECT_FALSE(first.done);
    f.synth.stop();
    EXPECT_TRUE(test::waitUntil([&] { return first.done; }));
}

TEST(TalkSystemSpeechSynthesizer, ANewSpeakCancelsTheFirst)
{
    Fixture f;
    Call first;
    first.run(f.synth, u("first"));
    const quint64 firstId = f.engine->current();
    Call second;
    second.run(f.synth, u("second"));
    EXPECT_TRUE(test::waitUntil([&] { return first.done; }));
    EXPECT_EQ(first.error, TalkSpeechError::Kind::canceled);
    EXPECT_FALSE(second.done);

    // Late callbacks of the replaced utterance change nothing.
    f.engine->reportStarted(firstId);
    f.engine->reportFinished(firstId);
    EXPECT_EQ(second.starts, 0);
    EXPECT_FALSE(second.done);

    f.engine->reportFinished(f.engine->current());
    EXPECT_TRUE(test::waitUntil([&] { return second.done; }));
    EXPECT_FALSE(second.error);
}

TEST(TalkSystemSpeechSynthesizer, StopCancelsAndSilencesTheStartCallback)
{
    Fixture f;
    f.synth.stop(); // idle: nothing visible
    Call call;
    call.run(f.synth, u("words"));
    const quint64 id = f.engine->current();
    f.synth.stop();
    EXPECT_TRUE(test::waitUntil([&] { return call.done; }));
    EXPECT_EQ(call.error, TalkSpeechError::Kind::canceled);
    f.engine->reportStarted(id);
    EXPECT_EQ(call.starts, 0);
}

TEST(TalkSystemSpeechSynthesizer, PlatformCancellationEndsTheCall)
{
    Fixture f;
    Call call;
    call.run(f.synth, u("words"));
    f.engine->reportCanceled(f.engine->current());
    EXPECT_TRUE(test::waitUntil([&] { return call.done; }));
    EXPECT_EQ(call.error, TalkSpeechError::Kind::canceled);
}

TEST(TalkSystemSpeechSynthesizer, CancellingTheCallerStopsTheSpeech)
{
    Fixture f;
    CancellationToken token;
    Call call;
    call.run(f.synth, u("words"), token);
    const int stops = f.engine->stopCount();
    token.cancel();
    EXPECT_TRUE(test::waitUntil([&] { return call.done; }));
    EXPECT_EQ(call.error, TalkSpeechError::Kind::canceled);
    EXPECT_GT(f.engine->stopCount(), stops);
}

TEST(TalkSystemSpeechSynthesizer, WatchdogTimesOut)
{
    Fixture f(0.001);
    Call call;
    call.run(f.synth, u("ten chars!"));
    f.engine->reportStarted(f.engine->current());
    const int stops = f.engine->stopCount();
    EXPECT_TRUE(test::waitUntil([&] { return call.done; }));
    EXPECT_EQ(call.error, TalkSpeechError::Kind::timedOut);
    EXPECT_EQ(call.message, u("system TTS timed out after 3.0s"));
    EXPECT_EQ(f.engine->stopCount(), stops + 1);
    EXPECT_EQ(TalkSpeechError::timedOut(12.56).message(), u("system TTS timed out after 12.56s"));
    EXPECT_EQ(TalkSpeechError::timedOut(1).code(), 408);
    EXPECT_EQ(TalkSpeechError::domain(), u("TalkSystemSpeechSynthesizer"));
}

TEST(TalkSystemSpeechSynthesizer, TimeoutFromLength)
{
    EXPECT_DOUBLE_EQ(TalkSystemSpeechSynthesizer::timeoutSeconds(10), 3.0);
    EXPECT_DOUBLE_EQ(TalkSystemSpeechSynthesizer::timeoutSeconds(1000), 80.0);
    EXPECT_DOUBLE_EQ(TalkSystemSpeechSynthesizer::timeoutSeconds(5000), 180.0);
}

TEST(QtSpeechSynthesizerEngine, EveryUtteranceEnds)
{
    // Whatever the machine offers (a voice, no audio device, no engine at all), an utterance
    // must end with a finish or a cancellation, never hang.
    QtSpeechSynthesizerEngine engine;
    int ends = 0;
    QObject::connect(&engine, &SpeechSynthesizerEngine::utteranceFinished, [&](quint64 id) { ends += id == 7; });
    QObject::connect(&engine, &SpeechSynthesizerEngine::utteranceCanceled, [&](quint64 id) { ends += id == 7; });
    engine.speak(7, u("hi"), u("en"));
    if (!test::waitUntil([&] { return ends > 0; }, 3000))
        engine.stop();
    EXPECT_EQ(ends, 1);
}

} // namespace TalkSystemSpeechSynthesizerTests
