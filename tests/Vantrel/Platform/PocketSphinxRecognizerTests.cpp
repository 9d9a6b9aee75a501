// The pocketsphinx backend with real speech made by espeak-ng. A synthetic voice is heard
// poorly by the open dictation model, so most runs give the recognizer the phrases they speak.

#include "Vantrel/Platform/PocketSphinxRecognizer.h"

#include "LogRecorder.h"
#include "SpeechTestAudio.h"
#include "TestSupport.h"

#include <QSignalSpy>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

const QStringList kPhrases = { QStringLiteral("what time is it"), QStringLiteral("open the pod bay doors"),
    QStringLiteral("hey vantrel"), QStringLiteral("turn off the lights") };

QByteArray speech(const QString &text)
{
    QString error;
    const QByteArray samples = test::synthesizedSpeech(text, &error);
    EXPECT_FALSE(samples.isEmpty()) << error.toStdString();
    return samples;
}

// Feeds audio in 4096-sample buffers, as a capture source hands them over.
void feed(SpeechRecognizer &recognizer, quint64 runId, const QByteArray &pcm)
{
    constexpr qsizetype chunk = 4096 * 2;
    for (qsizetype at = 0; at < pcm.size(); at += chunk)
        recognizer.appendAudio(runId, pcm.mid(at, chunk));
}

struct Outcome
{
    QList<SpeechRecognitionResult> partials;
    std::optional<SpeechRecognitionResult> final;
    std::optional<SpeechRecognitionError> error;
};

struct Recorder
{
    explicit Recorder(SpeechRecognizer &recognizer)
    {
        QObject::connect(&recognizer, &SpeechRecognizer::partialResult, &context,
            [this](const SpeechRecognitionResult &r) { outcomes[r.runId].partials << r; });
        QObject::connect(&recognizer, &SpeechRecognizer::finalResult, &context,
            [this](const SpeechRecognitionResult &r) { outcomes[r.runId].final = r; });
        QObject::connect(&recognizer, &SpeechRecognizer::runFailed, &context,
            [this](quint64 id, const SpeechRecognitionError &e) { outcomes[id].error = e; });
    }
    QObject context;
    QHash<quint64, Outcome> outcomes;
};

} // namespace

// The recognizer loads its model once for the suite; every test reuses it, as the app does.
class PocketSphinxRecognizerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_recognizer = new PocketSphinxRecognizer(); }
    static void TearDownTestSuite()
    {
        delete s_recognizer;
        s_recognizer = nullptr;
    }
    static PocketSphinxRecognizer &sharedRecognizer() { return *s_recognizer; }

private:
    static inline PocketSphinxRecognizer *s_recognizer = nullptr;
};

TEST_F(PocketSphinxRecognizerTest, ModelIsInstalledAndKnowsItsLocale)
{
    PocketSphinxRecognizer &recognizer = sharedRecognizer();
    EXPECT_TRUE(recognizer.isAvailable());
    EXPECT_EQ(recognizer.localeIdentifier(), QStringLiteral("en-US"));
    EXPECT_TRUE(PocketSphinxRecognizer::modelForLocale(QStringLiteral("en_GB")).has_value());
    EXPECT_TRUE(PocketSphinxRecognizer::modelForLocale(QStringLiteral("en")).has_value());
    EXPECT_FALSE(PocketSphinxRecognizer::modelForLocale(QStringLiteral("de-DE")).has_value());
    EXPECT_FALSE(PocketSphinxRecognizer::modelForLocale(QString()).has_value());
}

TEST_F(PocketSphinxRecognizerTest, GrammarRunGivesPartialAndFinalTextWithTimedWords)
{
    PocketSphinxRecognizer &recognizer = sharedRecognizer();
    Recorder recorder(recognizer);
    SpeechRunOptions options;
    options.phrases = kPhrases;
    const quint64 run = recognizer.startRun(options);
    feed(recognizer, run,
        test::silenceSamples(500) + speech(QStringLiteral("open the pod bay doors")) + test::silenceSamples(500));
    recognizer.finishRun(run);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(run).final.has_value(); }, 30000));
    const Outcome &outcome = recorder.outcomes.value(run);
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(outcome.final->text, QStringLiteral("open the pod bay doors"));
    EXPECT_TRUE(outcome.final->isFinal);
    ASSERT_FALSE(outcome.partials.isEmpty());
    for (const auto &partial : outcome.partials) {
        EXPECT_FALSE(partial.isFinal);
        EXPECT_FALSE(partial.text.isEmpty());
    }
    // Timed words, at 100 frames per second: after the half second of lead silence, in order.
    const auto &segments = outcome.final->segments;
    ASSERT_EQ(segments.size(), 5);
    int previousEnd = 40;
    for (const SpeechWordSegment &segment : segments) {
        EXPECT_GE(segment.startFrame, previousEnd) << segment.word.toStdString();
        EXPECT_GE(segment.endFrame, segment.startFrame);
        EXPECT_GE(segment.confidence, 0.0);
        EXPECT_LE(segment.confidence, 1.0);
        previousEnd = segment.endFrame;
    }
    EXPECT_EQ(segments.first().word, QStringLiteral("open"));
    EXPECT_LT(segments.last().endSeconds(), 4.5);
}

TEST_F(PocketSphinxRecognizerTest, WordsUnknownToTheDictionaryAreHeard)
{
    // "vantrel" is not in the dictionary: the grammar adds it with a pronunciation derived from
    // its spelling.
    PocketSphinxRecognizer &recognizer = sharedRecognizer();
    Recorder recorder(recognizer);
    SpeechRunOptions options;
    options.phrases = kPhrases;
    const quint64 run = recognizer.startRun(options);
    feed(
        recognizer, run, test::silenceSamples(300) + speech(QStringLiteral("hey vantrel")) + test::silenceSamples(400));
    recognizer.finishRun(run);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(run).final.has_value(); }, 30000));
    EXPECT_EQ(recorder.outcomes.value(run).final->text, QStringLiteral("hey vantrel"));
}

TEST_F(PocketSphinxRecognizerTest, AddedWordsJoinTheOpenModel)
{
    PocketSphinxRecognizer &recognizer = sharedRecognizer();
    Recorder recorder(recognizer);
    recognizer.addWord(QStringLiteral("Quorbix"), QStringLiteral("K W AO R B IH K S"));
    // Reaches the open model: a one-word grammar naming it compiles and hears it.
    SpeechRunOptions options;
    options.phrases = { QStringLiteral("quorbix"), QStringLiteral("what time is it") };
    const quint64 run = recognizer.startRun(options);
    feed(recognizer, run, test::silenceSamples(300) + speech(QStringLiteral("quorbix")) + test::silenceSamples(400));
    recognizer.finishRun(run);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(run).final.has_value(); }, 30000));
    EXPECT_EQ(recorder.outcomes.value(run).final->text, QStringLiteral("quorbix"));
}

TEST_F(PocketSphinxRecognizerTest, OpenModelRunEndsWithAFinalResult)
{
    PocketSphinxRecognizer &recognizer = sharedRecognizer();
    Recorder recorder(recognizer);
    const quint64 run = recognizer.startRun({});
    feed(recognizer, run,
        test::silenceSamples(300) + speech(QStringLiteral("what time is it")) + test::silenceSamples(400));
    recognizer.finishRun(run);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(run).final.has_value(); }, 30000));
    EXPECT_FALSE(recorder.outcomes.value(run).error.has_value());
    // The open model's words for a synthetic voice vary; that it heard words at all is what holds.
    EXPECT_FALSE(recorder.outcomes.value(run).final->text.isEmpty());
}

// Spotting: nothing is reported until a phrase is heard; then the held audio, the words before
// the phrase included, goes through the open model and the run reports as an open run does.
TEST_F(PocketSphinxRecognizerTest, SpottedPhraseHandsTheHeldAudioToTheOpenModel)
{
    PocketSphinxRecognizer &recognizer = sharedRecognizer();
    Recorder recorder(recognizer);
    SpeechRunOptions options;
    options.spottingPhrases = { QStringLiteral("weather") };
    const quint64 run = recognizer.startRun(options);
    feed(recognizer, run,
        test::silenceSamples(300) + speech(QStringLiteral("the weather looks fine for the weekend"))
            + test::silenceSamples(400));
    recognizer.finishRun(run);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(run).final.has_value(); }, 30000));
    const Outcome &outcome = recorder.outcomes.value(run);
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_FALSE(outcome.partials.isEmpty());
    ASSERT_FALSE(outcome.final->segments.isEmpty());
    // The open model's words vary for a synthetic voice, but they start with the speech, before
    // the spotted word, and are timed from the run's start: after the 300 ms of silence.
    EXPECT_GE(outcome.final->segments.first().startFrame, 20);
    EXPECT_LT(outcome.final->segments.first().startFrame, 60);
    EXPECT_GE(outcome.final->segments.size(), 3);
}

TEST_F(PocketSphinxRecognizerTest, RunThatNeverHearsItsPhrasesReportsNothing)
{
    PocketSphinxRecognizer &recognizer = sharedRecognizer();
    Recorder recorder(recognizer);
    SpeechRunOptions options;
    options.spottingPhrases = { QStringLiteral("refrigerator magnet") };
    options.silenceLimitFrames = 150;
    const quint64 run = recognizer.startRun(options);
    // Nothing to end either: the silence limit waits for a spotted phrase.
    feed(recognizer, run, speech(QStringLiteral("could you pass me the salt please")) + test::silenceSamples(2500));
    recognizer.finishRun(run);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(run).final.has_value(); }, 30000));
    const Outcome &outcome = recorder.outcomes.value(run);
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_TRUE(outcome.partials.isEmpty());
    EXPECT_TRUE(outcome.final->text.isEmpty());
    // The decoder is back to normal for the next run.
    options = {};
    options.phrases = kPhrases;
    const quint64 next = recognizer.startRun(options);
    feed(recognizer, next, speech(QStringLiteral("turn off the lights")) + test::silenceSamples(300));
    recognizer.finishRun(next);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(next).final.has_value(); }, 30000));
    EXPECT_EQ(recorder.outcomes.value(next).final->text, QStringLiteral("turn off the lights"));
}

TEST_F(PocketSphinxRecognizerTest, SilenceLimitEndsTheRunWithNoSpeech)
{
    // Faint room noise only: the voice detector's start-up must not count as speech.
    PocketSphinxRecognizer &recognizer = sharedRecognizer();
    Recorder recorder(recognizer);
    SpeechRunOptions options;
    options.phrases = kPhrases;
    options.silenceLimitFrames = 100;
    const quint64 run = recognizer.startRun(options);
    feed(recognizer, run, test::silenceSamples(1600));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(run).error.has_value(); }, 30000));
    EXPECT_EQ(recorder.outcomes.value(run).error->kind, SpeechRecognitionError::Kind::NoSpeech);
    EXPECT_TRUE(recorder.outcomes.value(run).error->isRecoverable());
    EXPECT_FALSE(recorder.outcomes.value(run).final.has_value());
}

TEST_F(PocketSphinxRecognizerTest, SilenceAfterSpeechGivesTheFinalThenNoSpeech)
{
    PocketSphinxRecognizer &recognizer = sharedRecognizer();
    Recorder recorder(recognizer);
    SpeechRunOptions options;
    options.phrases = kPhrases;
    options.silenceLimitFrames = 150;
    const quint64 run = recognizer.startRun(options);
    feed(recognizer, run, speech(QStringLiteral("turn off the lights")) + test::silenceSamples(2500));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(run).error.has_value(); }, 30000));
    ASSERT_TRUE(recorder.outcomes.value(run).final.has_value());
    EXPECT_EQ(recorder.outcomes.value(run).final->text, QStringLiteral("turn off the lights"));
    EXPECT_EQ(recorder.outcomes.value(run).error->kind, SpeechRecognitionError::Kind::NoSpeech);
    // Timed from this run's start, whatever the decoder heard in earlier runs.
    EXPECT_LT(recorder.outcomes.value(run).final->segments.first().startFrame, 30);
}

TEST_F(PocketSphinxRecognizerTest, CancelledRunReportsNothingAndTheNextRunWorks)
{
    PocketSphinxRecognizer &recognizer = sharedRecognizer();
    Recorder recorder(recognizer);
    SpeechRunOptions options;
    options.phrases = kPhrases;
    const quint64 first = recognizer.startRun(options);
    feed(recognizer, first, speech(QStringLiteral("what time is it")));
    recognizer.cancelRun(first);
    recognizer.finishRun(first); // ignored: the run is gone
    // A new run replaces an open one as well.
    const quint64 replaced = recognizer.startRun(options);
    feed(recognizer, replaced, speech(QStringLiteral("turn off the lights")));
    const quint64 second = recognizer.startRun(options);
    feed(recognizer, second, speech(QStringLiteral("hey vantrel")) + test::silenceSamples(300));
    recognizer.finishRun(second);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(second).final.has_value(); }, 30000));
    EXPECT_EQ(recorder.outcomes.value(second).final->text, QStringLiteral("hey vantrel"));
    EXPECT_FALSE(recorder.outcomes.contains(first));
    EXPECT_FALSE(recorder.outcomes.value(replaced).final.has_value());
    EXPECT_FALSE(recorder.outcomes.value(replaced).error.has_value());
    // Audio for a run that is not open is dropped.
    recognizer.appendAudio(first, test::silenceSamples(100));
}

TEST(PocketSphinxRecognizerModel, MissingModelFailsAsUnavailable)
{
    PocketSphinxRecognizer recognizer({ QStringLiteral("/nonexistent/hmm"), QStringLiteral("/nonexistent/lm"),
        QStringLiteral("/nonexistent/dict"), QStringLiteral("en-US") });
    EXPECT_FALSE(recognizer.isAvailable());
    Recorder recorder(recognizer);
    const quint64 run = recognizer.startRun({});
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(run).error.has_value(); }, 30000));
    EXPECT_EQ(recorder.outcomes.value(run).error->kind, SpeechRecognitionError::Kind::Unavailable);
}

namespace {

bool hasConfidentWord(const QList<SpeechRecognitionResult> &partials)
{
    return std::ranges::any_of(partials, [](const SpeechRecognitionResult &partial) {
        return std::ranges::any_of(partial.segments, [](const SpeechWordSegment &s) { return s.confidence > 0.6; });
    });
}

void expectConfidencesInRange(const QList<SpeechRecognitionResult> &results)
{
    for (const SpeechRecognitionResult &result : results) {
        for (const SpeechWordSegment &segment : result.segments) {
            EXPECT_GE(segment.confidence, 0.0) << segment.word.toStdString();
            EXPECT_LE(segment.confidence, 1.0) << segment.word.toStdString();
        }
    }
}

} // namespace

// A grammar run's partial words carry their posterior in the word lattice of the audio so far,
// not a blanket certainty: clear speech reaches a confident word before the run ends, noise and
// speech drowned in noise do not.
TEST_F(PocketSphinxRecognizerTest, GrammarPartialWordsCarryTheirLatticePosterior)
{
    const QByteArray doors = speech(QStringLiteral("open the pod bay doors"));
    struct Case
    {
        const char *name;
        QByteArray audio;
        bool confident;
    };
    const QList<Case> cases = {
        { "clear speech", doors, true },
        { "loud noise", test::noiseSamples(2500, 3000), false },
        { "speech drowned in noise", test::mixedSamples(doors, test::noiseSamples(3000, 3000)), false },
    };
    PocketSphinxRecognizer &recognizer = sharedRecognizer();
    Recorder recorder(recognizer);
    SpeechRunOptions options;
    options.phrases = kPhrases;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 run = recognizer.startRun(options);
        feed(recognizer, run, test::silenceSamples(500) + c.audio + test::silenceSamples(500));
        recognizer.finishRun(run);
        ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(run).final.has_value(); }, 30000));
        const Outcome &outcome = recorder.outcomes.value(run);
        expectConfidencesInRange(outcome.partials);
        EXPECT_EQ(hasConfidentWord(outcome.partials), c.confident);
    }
}

// The open model gives no lattice before the utterance ends. Its partial words are scored by how
// long they have held their place on the decoder's best path: the word still being heard is not
// confident yet, words the decoder keeps become so while the speech goes on. The speech is long
// enough for the decoder's tables to grow past their first size, after other runs.
TEST_F(PocketSphinxRecognizerTest, OpenModelPartialWordsSettleOnTheBestPath)
{
    PocketSphinxRecognizer &recognizer = sharedRecognizer();
    Recorder recorder(recognizer);
    const quint64 run = recognizer.startRun({});
    feed(recognizer, run,
        test::silenceSamples(300) + speech(QStringLiteral("I need you to stop reading that message right now"))
            + test::silenceSamples(400));
    recognizer.finishRun(run);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(run).final.has_value(); }, 30000));
    const Outcome &outcome = recorder.outcomes.value(run);
    ASSERT_FALSE(outcome.partials.isEmpty());
    expectConfidencesInRange(outcome.partials);
    // The first words heard are new to the decoder's best path.
    const auto firstWithWords = std::ranges::find_if(
        outcome.partials, [](const SpeechRecognitionResult &partial) { return !partial.segments.isEmpty(); });
    ASSERT_NE(firstWithWords, outcome.partials.end());
    EXPECT_LT(firstWithWords->segments.last().confidence, 0.6);
    EXPECT_TRUE(hasConfidentWord(outcome.partials));
    // The final words carry the posteriors of the whole utterance's lattice.
    ASSERT_FALSE(outcome.final->segments.isEmpty());
    expectConfidencesInRange({ *outcome.final });
}

namespace {

// A run's final text, the whole audio given at once.
QString finalTextOf(
    SpeechRecognizer &recognizer, Recorder &recorder, const SpeechRunOptions &options, const QByteArray &audio)
{
    const quint64 run = recognizer.startRun(options);
    feed(recognizer, run, audio);
    recognizer.finishRun(run);
    // A deadline only: the models load and decode slowly while a whole suite runs beside them.
    if (!test::waitUntil([&] { return recorder.outcomes.value(run).final.has_value(); }, 120000)) {
        ADD_FAILURE() << "no final result";
        return {};
    }
    return recorder.outcomes.value(run).final->text;
}

QStringList speechLogLines()
{
    auto *recorder = test::LogRecorder::instance();
    return recorder ? recorder->lines(QStringLiteral("ai.vantrel::Speech")) : QStringList();
}

} // namespace

// Between commands voice wake only spots its triggers: with the acoustic model and the triggers'
// pronunciations, without the dictation model, which is loaded once a trigger is heard. A trigger
// the dictionary lacks is pronounced from its spelling, and the log says so.
TEST(PocketSphinxRecognizerModels, SpottingHearsTheTriggerBeforeTheOpenModelIsLoaded)
{
    struct Case
    {
        const char *name;
        QString trigger;
        QString sentence;
        bool inDictionary;
    };
    const QList<Case> cases = {
        { "a word of the dictionary", QStringLiteral("weather"),
            QStringLiteral("the weather looks fine for the weekend"), true },
        { "a word the dictionary lacks", QStringLiteral("vantrel"), QStringLiteral("vantrel what time is it"), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (auto *recorder = test::LogRecorder::instance())
            recorder->clear();
        PocketSphinxRecognizer recognizer;
        recognizer.setOpenModelGrace(std::chrono::hours(1));
        QSignalSpy loads(&recognizer, &PocketSphinxRecognizer::openModelLoadedChanged);
        Recorder recorder(recognizer);
        recognizer.addWord(c.trigger); // as voice wake adds its triggers
        SpeechRunOptions options;
        options.spottingPhrases = { c.trigger };

        // Speech without the trigger: nothing heard, no dictation model loaded.
        EXPECT_TRUE(finalTextOf(recognizer, recorder, options,
            speech(QStringLiteral("could you pass me the salt please")) + test::silenceSamples(500))
                        .isEmpty());
        EXPECT_TRUE(loads.isEmpty());
        EXPECT_FALSE(recognizer.isOpenModelLoaded());

        // The trigger: the dictation model takes over the held audio.
        EXPECT_FALSE(finalTextOf(
            recognizer, recorder, options, test::silenceSamples(300) + speech(c.sentence) + test::silenceSamples(400))
                         .isEmpty());
        ASSERT_EQ(loads.size(), 1);
        EXPECT_TRUE(loads.first().first().toBool());
        EXPECT_TRUE(recognizer.isOpenModelLoaded());

        if (!test::LogRecorder::instance())
            continue;
        const auto guessed = [&](const QString &line) {
            return line.startsWith(
                QStringLiteral("warning: The speech dictionary has no word \"%1\"; its pronunciation "
                               "is guessed from its spelling")
                    .arg(c.trigger));
        };
        EXPECT_EQ(std::ranges::count_if(speechLogLines(), guessed), c.inDictionary ? 0 : 1)
            << speechLogLines().join(u'\n').toStdString();
    }
}

// Dictation loads the open model when it starts and frees it a grace period after its last run:
// back-to-back runs share one load, and no run loses it while it decodes.
TEST(PocketSphinxRecognizerModels, OpenModelIsKeptForTheGracePeriodAndThenReleased)
{
    PocketSphinxRecognizer recognizer;
    recognizer.setOpenModelGrace(std::chrono::hours(1));
    QSignalSpy changes(&recognizer, &PocketSphinxRecognizer::openModelLoadedChanged);
    Recorder recorder(recognizer);
    const QByteArray audio
        = test::silenceSamples(300) + speech(QStringLiteral("what time is it")) + test::silenceSamples(400);

    EXPECT_FALSE(finalTextOf(recognizer, recorder, {}, audio).isEmpty());
    EXPECT_FALSE(finalTextOf(recognizer, recorder, {}, audio).isEmpty());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes.at(0).first().toBool());

    // The grace period over: released while no run decodes with it.
    recognizer.setOpenModelGrace(std::chrono::milliseconds(0));
    ASSERT_TRUE(test::waitUntil([&] { return changes.size() == 2; }, 30000));
    EXPECT_FALSE(changes.at(1).first().toBool());
    EXPECT_FALSE(recognizer.isOpenModelLoaded());

    // Loaded again by the next run, and kept until that run ends however short the grace.
    qsizetype changesAtFinal = 0;
    QObject::connect(&recognizer, &SpeechRecognizer::finalResult, &recorder.context,
        [&](const SpeechRecognitionResult &) { changesAtFinal = changes.size(); });
    const quint64 run = recognizer.startRun({});
    feed(recognizer, run, audio);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.outcomes.value(run).partials.isEmpty(); }, 30000));
    feed(recognizer, run, audio);
    recognizer.finishRun(run);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.outcomes.value(run).final.has_value(); }, 30000));
    EXPECT_FALSE(recorder.outcomes.value(run).final->text.isEmpty());
    EXPECT_EQ(changesAtFinal, 3);
    EXPECT_TRUE(changes.at(2).first().toBool());
    ASSERT_TRUE(test::waitUntil([&] { return changes.size() == 4; }, 30000));
    EXPECT_FALSE(recognizer.isOpenModelLoaded());
    // Phrase lists never needed it.
    SpeechRunOptions options;
    options.phrases = kPhrases;
    EXPECT_EQ(finalTextOf(recognizer, recorder, options, audio), QStringLiteral("what time is it"));
    EXPECT_EQ(changes.size(), 4);
}
