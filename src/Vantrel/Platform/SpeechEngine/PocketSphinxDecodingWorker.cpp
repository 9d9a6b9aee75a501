#include "PocketSphinxDecoders.h"

#include "Vantrel/Platform/PocketSphinxWorker.h"
#include "VantrelKit/Logging/Logger.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

#include <fsg_model.h>
#include <jsgf.h>
#include <logmath.h>
#include <pocketsphinx.h>
#include <ps_lattice.h>

namespace vantrel {

namespace {

Logger speechLogger()
{
    return Logger::make(QStringLiteral("Speech"));
}

const char *kGrammarSearch = "phrases";
const char *kSpottingSearch = "spotting";

// Audio kept while spotting: what the open model decodes once a phrase is heard. Enough for
// a trigger and the words before it, and a bounded cost for that catch-up decode.
constexpr qsizetype kHeldSamples = SpeechRecognizer::sampleRate * 3;
// How long, in decoder frames, a word of a partial hypothesis must stay on the decoder's best
// path after it ended to count as settled; see partialConfidences(). Revisions of a word just
// heard mostly come within a tenth of a second; a listener waits this long for a barge-in.
constexpr int kSettleFrames = 20;
// Spotting threshold per phrase. A loose one: a false alarm only costs a catch-up decode (and
// loading the open model, when the grace period after its last run has passed), and what counts
// as the trigger is still decided on the open model's transcript.
constexpr const char *kSpottingThreshold = "1e-30";
// Pronunciations of one phrase spotted at most: each costs a search of its own.
constexpr qsizetype kMaxSpottingVariants = 8;

bool isFillerWord(const QString &word)
{
    return word.isEmpty() || word.startsWith(u'<') || word.startsWith(u'[') || word == QLatin1String("(NULL)");
}

// "read(2)" names the second pronunciation of "read".
QString baseWord(QString word)
{
    if (word.endsWith(u')')) {
        const qsizetype open = word.lastIndexOf(u'(');
        if (open > 0)
            word.truncate(open);
    }
    return word;
}

// A word of a hypothesis or lattice, with its first and last decoder frame.
struct WordSpan
{
    QString word;
    int start = 0;
    int end = 0;
    bool operator==(const WordSpan &) const = default;
};

size_t qHash(const WordSpan &span, size_t seed = 0)
{
    return qHashMulti(seed, span.word, span.start, span.end);
}

} // namespace

// Owns the decoders; lives on the recognizer's thread and is only touched there.
class PocketSphinxDecodingWorker final : public PocketSphinxWorker
{
public:
    PocketSphinxDecodingWorker(PocketSphinxRecognizer::Model model, Reports reports)
        : m_decoders(std::move(model))
        , m_reports(std::move(reports))
    {
        m_releaseTimer.setSingleShot(true);
        m_releaseTimer.setInterval(PocketSphinxRecognizer::defaultOpenModelGrace);
        connect(&m_releaseTimer, &QTimer::timeout, this, [this] { releaseOpenModel(); });
    }

    ~PocketSphinxDecodingWorker() override
    {
        if (m_runId != 0)
            ps_end_utt(m_decoder);
    }

    void preload() override
    {
        const bool ok = loadLean() && openDecoder();
        // Unless a run decodes with the open model, it goes after the grace period.
        useOpenModel(m_openInUse);
        m_reports.loaded(ok);
    }

    void addWord(const QString &word, const QString &phones) override { m_decoders.addWord(word, phones); }

    void setOpenModelGrace(std::chrono::milliseconds grace) override
    {
        m_releaseTimer.setInterval(grace);
        if (m_releaseTimer.isActive())
            m_releaseTimer.start();
    }

    void start(quint64 runId, const SpeechRunOptions &options) override
    {
        if (m_runId != 0) {
            ps_end_utt(m_decoder);
            m_runId = 0;
        }
        if (!loadLean()) {
            useOpenModel(false);
            fail(runId, SpeechRecognitionError::Kind::Unavailable, QStringLiteral("The speech model is not available"));
            return;
        }
        m_spotting = options.phrases.isEmpty() && !options.spottingPhrases.isEmpty();
        if (m_spotting && !selectSpotting(options.spottingPhrases)) {
            // Without a spotting search the run listens with the open model from the start.
            speechLogger().warning(QStringLiteral("Phrase spotting could not be set up; using the open model"));
            m_spotting = false;
        }
        m_decoder = m_decoders.lean();
        if (!m_spotting && !selectSearch(options.phrases)) {
            useOpenModel(false);
            fail(runId, SpeechRecognitionError::Kind::Failed, QStringLiteral("The phrase list could not be compiled"));
            return;
        }
        // Spotting and phrase lists decode with the lean decoder; everything else with the
        // open model, loaded now when the grace period after its last run has passed.
        const bool open = !m_spotting && !m_grammarActive;
        useOpenModel(open);
        if (open) {
            m_decoder = openDecoder();
            if (!m_decoder) {
                useOpenModel(false);
                fail(runId, SpeechRecognitionError::Kind::Unavailable,
                    QStringLiteral("The speech model is not available"));
                return;
            }
        }
        m_held.clear();
        m_frameShift = 0;
        // A new stream: word times count from this run's first sample, not from the first run.
        if (ps_start_stream(m_decoder) < 0 || ps_start_utt(m_decoder) < 0) {
            useOpenModel(false);
            fail(runId, SpeechRecognitionError::Kind::Failed, QStringLiteral("The recognizer could not start"));
            return;
        }
        m_runId = runId;
        m_options = options;
        m_samples = 0;
        m_lastSpeechFrame = 0;
        m_voiceDetectorSettled = false;
        m_lastPartial = {};
        m_firstSeen.clear();
    }

    void audio(quint64 runId, const QByteArray &pcm) override
    {
        if (runId != m_runId || runId == 0)
            return;
        const auto samples = size_t(pcm.size()) / sizeof(int16);
        if (samples == 0)
            return;
        if (m_spotting) {
            m_held.append(pcm.constData(), qsizetype(samples * sizeof(int16)));
            if (m_held.size() > kHeldSamples * qsizetype(sizeof(int16)))
                m_held.remove(0, m_held.size() - kHeldSamples * qsizetype(sizeof(int16)));
        }
        if (ps_process_raw(m_decoder, reinterpret_cast<const int16 *>(pcm.constData()), samples, FALSE, FALSE) < 0) {
            endRun();
            fail(runId, SpeechRecognitionError::Kind::Failed, QStringLiteral("The recognizer refused the audio"));
            return;
        }
        const bool spotted = m_spotting && heardWords();
        if (spotted) {
            if (const auto failure = switchToOpenModel(m_samples + qint64(samples))) {
                m_runId = 0;
                useOpenModel(false);
                fail(runId, *failure,
                    *failure == SpeechRecognitionError::Kind::Unavailable
                        ? QStringLiteral("The speech model is not available")
                        : QStringLiteral("The recognizer could not start"));
                return;
            }
        }
        m_samples += qint64(samples);
        const int frame = int(m_samples / SpeechRecognizer::samplesPerFrame);
        if (spotted)
            m_lastSpeechFrame = frame;
        // The voice detector says "speech" while it settles on the room's noise at the start of
        // a run, so until it first says "silence" only a hypothesis counts as speech; otherwise
        // a run that hears nothing would never reach its silence limit.
        if (ps_get_in_speech(m_decoder)) {
            if (m_voiceDetectorSettled || heardWords())
                m_lastSpeechFrame = frame;
        } else {
            m_voiceDetectorSettled = true;
        }
        if (m_options.reportPartialResults && !m_spotting) {
            SpeechRecognitionResult partial = collect(runId, false);
            if (!partial.text.isEmpty() && changedNotably(partial)) {
                m_lastPartial = partial;
                m_reports.partialResult(partial);
            }
        }
        // A run still waiting for its phrases has nothing to end: it goes on spotting.
        if (m_options.silenceLimitFrames > 0 && !m_spotting
            && frame - m_lastSpeechFrame >= m_options.silenceLimitFrames)
            finish(runId, true);
    }

    void finish(quint64 runId, bool silence) override
    {
        if (runId != m_runId || runId == 0)
            return;
        ps_end_utt(m_decoder);
        m_runId = 0;
        // A run that never heard its phrases has nothing to report.
        SpeechRecognitionResult result;
        result.runId = runId;
        result.isFinal = true;
        if (!std::exchange(m_spotting, false))
            result = collect(runId, true);
        m_held.clear();
        useOpenModel(false);
        if (!silence || !result.text.isEmpty())
            m_reports.finalResult(result);
        if (silence)
            fail(runId, SpeechRecognitionError::Kind::NoSpeech, SpeechRecognitionError::noSpeechMessage());
    }

    void cancel(quint64 runId) override
    {
        if (runId != m_runId || runId == 0)
            return;
        endRun();
    }

private:
    void fail(quint64 runId, SpeechRecognitionError::Kind kind, const QString &message)
    {
        const SpeechRecognitionError error { kind, message };
        m_reports.runFailed(runId, error);
    }

    bool heardWords() const
    {
        int32 score = 0;
        const char *hyp = ps_get_hyp(m_decoder, &score);
        return hyp && *hyp;
    }

    void endRun()
    {
        ps_end_utt(m_decoder);
        m_runId = 0;
        useOpenModel(false);
    }

    bool loadLean()
    {
        if (!m_decoders.lean())
            return false;
        m_config = m_decoders.leanConfig();
        return true;
    }

    // The open model's decoder, loaded when it is not; null when it cannot be.
    ps_decoder_t *openDecoder()
    {
        const bool wasLoaded = m_decoders.isOpenLoaded();
        ps_decoder_t *decoder = m_decoders.open();
        if (decoder && !wasLoaded)
            m_reports.openModelLoaded(true);
        return decoder;
    }

    // Whether the current run decodes with the open model. Once none does, the grace period
    // starts: a run that needs the open model within it finds the model still loaded.
    void useOpenModel(bool inUse)
    {
        m_openInUse = inUse;
        if (inUse)
            m_releaseTimer.stop();
        else if (m_decoders.isOpenLoaded())
            m_releaseTimer.start();
    }

    void releaseOpenModel()
    {
        if (m_openInUse || !m_decoders.isOpenLoaded())
            return;
        m_decoders.releaseOpen();
        m_reports.openModelLoaded(false);
    }

    bool selectSpotting(const QStringList &phrases)
    {
        m_grammarActive = false;
        QStringList lines;
        for (const QString &phrase : phrases) {
            // The keyword search listens for a word's first pronunciation only: each further
            // one ("vantrel(2)"), and each combination with the other words' ones, is a phrase
            // of its own, up to a few per phrase.
            QStringList variants;
            for (const QString &word : m_decoders.leanWords(phrase)) {
                QStringList longer;
                for (const QString &entry : m_decoders.leanEntries(word)) {
                    for (const QString &start : variants.isEmpty() ? QStringList { QString() } : variants)
                        longer << (start.isEmpty() ? entry : start + u' ' + entry);
                }
                variants = longer.mid(0, kMaxSpottingVariants);
            }
            lines << variants;
        }
        lines.removeDuplicates();
        if (lines.isEmpty())
            return false;
        ps_decoder_t *lean = m_decoders.lean();
        const QString key = lines.join(u'|') + u'#' + QString::number(m_decoders.leanRevision());
        if (key != m_spottingKey) {
            // The decoder reads its phrase list from a file: one phrase and its threshold a line.
            QTemporaryFile file;
            if (!file.open())
                return false;
            for (const QString &line : std::as_const(lines))
                file.write(QStringLiteral("%1 /%2/\n").arg(line, QLatin1String(kSpottingThreshold)).toUtf8());
            file.flush();
            if (ps_set_kws(lean, kSpottingSearch, QFile::encodeName(file.fileName()).constData()) < 0)
                return false;
            m_spottingKey = key;
        }
        return ps_set_search(lean, kSpottingSearch) >= 0;
    }

    // A phrase was spotted: decode the held audio with the open model and go on with it.
    // `heardSamples` is the run's audio so far, the held audio at its end. On failure no
    // utterance is left open.
    std::optional<SpeechRecognitionError::Kind> switchToOpenModel(qint64 heardSamples)
    {
        m_spotting = false;
        m_grammarActive = false;
        ps_end_utt(m_decoder);
        useOpenModel(true);
        m_decoder = openDecoder();
        if (!m_decoder)
            return SpeechRecognitionError::Kind::Unavailable;
        if (ps_start_stream(m_decoder) < 0 || ps_start_utt(m_decoder) < 0)
            return SpeechRecognitionError::Kind::Failed;
        const QByteArray held = std::exchange(m_held, {});
        const auto samples = size_t(held.size()) / sizeof(int16);
        // The new stream starts at the held audio; words are timed from the run's start.
        m_frameShift = int((heardSamples - qint64(samples)) / SpeechRecognizer::samplesPerFrame);
        if (samples != 0
            && ps_process_raw(m_decoder, reinterpret_cast<const int16 *>(held.constData()), samples, FALSE, FALSE)
                < 0) {
            ps_end_utt(m_decoder);
            return SpeechRecognitionError::Kind::Failed;
        }
        return std::nullopt;
    }

    // A run's phrase list as a grammar on the lean decoder; without phrases (or without a word
    // of them that can be pronounced) the run decodes with the open model.
    bool selectSearch(const QStringList &phrases)
    {
        QStringList alternatives;
        for (const QString &phrase : phrases) {
            const QStringList words = m_decoders.leanWords(phrase);
            if (!words.isEmpty())
                alternatives << words.join(u' ');
        }
        alternatives.removeDuplicates();
        m_grammarActive = !alternatives.isEmpty();
        if (alternatives.isEmpty())
            return true;
        const QString key = alternatives.join(u'|') + u'#' + QString::number(m_decoders.leanRevision());
        if (key != m_grammarKey) {
            const QByteArray jsgf = QStringLiteral("#JSGF V1.0;\ngrammar phrases;\npublic <phrase> = %1;\n")
                                        .arg(alternatives.join(QStringLiteral(" | ")))
                                        .toUtf8();
            if (!setGrammar(jsgf))
                return false;
            m_grammarKey = key;
        }
        return ps_set_search(m_decoder, kGrammarSearch) >= 0;
    }

    // What ps_set_jsgf_string() does, with the parsed grammar freed afterwards (that call keeps
    // it allocated): parse, build the state graph from the public rule, install it as the
    // grammar search.
    bool setGrammar(const QByteArray &jsgfText)
    {
        jsgf_t *grammar = jsgf_parse_string(jsgfText.constData(), nullptr);
        if (!grammar)
            return false;
        bool installed = false;
        if (jsgf_rule_t *rule = jsgf_get_public_rule(grammar)) {
            if (fsg_model_t *graph
                = jsgf_build_fsg(grammar, rule, ps_get_logmath(m_decoder), cmd_ln_float32_r(m_config, "-lw"))) {
                installed = ps_set_fsg(m_decoder, kGrammarSearch, graph) >= 0;
                fsg_model_free(graph);
            }
        }
        jsgf_grammar_free(grammar);
        return installed;
    }

    SpeechRecognitionResult collect(quint64 runId, bool final)
    {
        SpeechRecognitionResult result;
        result.runId = runId;
        result.isFinal = final;
        int32 score = 0;
        const char *hyp = ps_get_hyp(m_decoder, &score);
        if (final)
            ps_get_prob(m_decoder); // computes the word posteriors the segments report
        logmath_t *lmath = ps_get_logmath(m_decoder);
        QStringList words;
        QList<WordSpan> spans;
        for (ps_seg_t *seg = ps_seg_iter(m_decoder); seg; seg = ps_seg_next(seg)) {
            const QString word = baseWord(QString::fromUtf8(ps_seg_word(seg)));
            if (isFillerWord(word))
                continue;
            SpeechWordSegment segment;
            segment.word = word;
            ps_seg_frames(seg, &segment.startFrame, &segment.endFrame);
            spans.append({ word, segment.startFrame, segment.endFrame });
            segment.startFrame += m_frameShift;
            segment.endFrame += m_frameShift;
            // A final word's posterior comes from the lattice of the whole utterance. A partial
            // word's is always 1 (log 0): it is scored below.
            int32 acoustic = 0, language = 0, backoff = 0;
            const int32 prob = ps_seg_prob(seg, &acoustic, &language, &backoff);
            segment.confidence = std::clamp(logmath_exp(lmath, prob), 0.0, 1.0);
            result.segments.append(segment);
            words << word;
        }
        if (!final) {
            const QList<double> confidences = partialConfidences(spans);
            for (qsizetype i = 0; i < result.segments.size(); ++i)
                result.segments[i].confidence = confidences.value(i);
        }
        result.text = words.isEmpty() && hyp ? QString::fromUtf8(hyp).simplified() : words.join(u' ');
        return result;
    }

    // The confidences of a partial hypothesis' words (decoder frames), each 0 to 1.
    //
    // A partial word is as confident as the weaker of two measures:
    // - How long it has held its place on the decoder's best path since it ended, against the
    //   competing paths scored frame by frame: rising evenly to 1 over kSettleFrames. The word
    //   still being heard (its end still moving) and words the decoder keeps revising stay low.
    // - Grammar runs: its posterior in the word lattice of the audio so far, as the final result
    //   has it: the most, over the word's frames, of the summed posteriors of the lattice's
    //   entries for the same word covering the frame (all pronunciations and neighbouring
    //   boundaries together). The grammar search builds its lattice from its word history
    //   alone, so it can be built at any point of an utterance. A lattice this young often holds
    //   one path only, every word of it at posterior 1: hence the first measure as well.
    //
    // The open model has no lattice before the utterance ends: it needs the word-exit table
    // closed after the last frame (done when the utterance ends); built earlier it reads an
    // entry not written yet, a stale or uninitialised index into that table, which crashed or
    // gave a lattice with words of an earlier run. Its acoustic scores are no measure either:
    // normalised against each frame's best senone, steady noise scores better than clear speech.
    // So a noise the open model holds as a word settles as speech does; its final result, scored
    // by the whole utterance's lattice, tells them apart better.
    QList<double> partialConfidences(const QList<WordSpan> &spans)
    {
        QList<double> confidences;
        const int now = ps_get_n_frames(m_decoder);
        QHash<WordSpan, int> seen;
        for (const WordSpan &span : spans) {
            const int firstSeen = m_firstSeen.value(span, now);
            seen.insert(span, firstSeen);
            const int held = now - std::max(firstSeen, span.end + 1);
            confidences.append(std::clamp(double(held) / kSettleFrames, 0.0, 1.0));
        }
        m_firstSeen = std::move(seen); // a revised word starts over
        if (!m_grammarActive)
            return confidences;
        const QList<std::pair<WordSpan, double>> lattice = latticePosteriors();
        for (qsizetype i = 0; i < spans.size(); ++i) {
            const WordSpan &span = spans[i];
            // Summed per frame over the word's frames, then the best frame taken.
            QList<double> perFrame(std::max(0, span.end - span.start + 1), 0.0);
            for (const auto &[entry, posterior] : lattice) {
                if (entry.word != span.word)
                    continue;
                for (int f = std::max(span.start, entry.start); f <= std::min(span.end, entry.end); ++f)
                    perFrame[f - span.start] += posterior;
            }
            const double best = perFrame.isEmpty() ? 0.0 : *std::ranges::max_element(perFrame);
            confidences[i] = std::min(confidences[i], std::clamp(best, 0.0, 1.0));
        }
        return confidences;
    }

    // The grammar search's word lattice of the audio so far, with each word's posterior: one
    // entry per link leaving a word (the word ending at that link's frame), and for a word
    // that ends the lattice, the sum of the links into it. Empty when no lattice can be built
    // yet (no word has ended).
    QList<std::pair<WordSpan, double>> latticePosteriors()
    {
        QList<std::pair<WordSpan, double>> entries;
        ps_lattice_t *dag = ps_get_lattice(m_decoder);
        // The weights the grammar search's own best path and posteriors use.
        const float32 acousticScale = 1.0f / cmd_ln_float32_r(m_config, "-ascale");
        if (!dag || !ps_lattice_bestpath(dag, nullptr, 1.0f, acousticScale))
            return entries;
        ps_lattice_posterior(dag, nullptr, acousticScale);
        logmath_t *lmath = ps_lattice_get_logmath(dag);
        const auto posterior = [&](ps_latlink_t *link) {
            int32 acoustic = 0;
            return logmath_exp(lmath, ps_latlink_prob(dag, link, &acoustic));
        };
        for (ps_latnode_iter_t *nodes = ps_latnode_iter(dag); nodes; nodes = ps_latnode_iter_next(nodes)) {
            ps_latnode_t *node = ps_latnode_iter_node(nodes);
            const QString word = QString::fromUtf8(ps_latnode_baseword(dag, node));
            if (isFillerWord(word))
                continue;
            int16 firstEnd = 0, lastEnd = 0;
            const int start = ps_latnode_times(node, &firstEnd, &lastEnd);
            bool hasExits = false;
            for (ps_latlink_iter_t *exits = ps_latnode_exits(node); exits; exits = ps_latlink_iter_next(exits)) {
                ps_latlink_t *link = ps_latlink_iter_link(exits);
                entries.append({ { word, start, ps_latlink_times(link, nullptr) }, posterior(link) });
                hasExits = true;
            }
            if (hasExits)
                continue;
            double into = 0;
            for (ps_latlink_iter_t *links = ps_latnode_entries(node); links; links = ps_latlink_iter_next(links))
                into += posterior(ps_latlink_iter_link(links));
            entries.append({ { word, start, lastEnd }, into });
        }
        return entries;
    }

    // Whether a partial result differs enough from the last one reported to report it: other
    // words, or a word's confidence moved by a tenth or more (a word settling after the speech
    // paused). Moved word boundaries and finer moves are no news: a listener takes every partial
    // result as the user still speaking.
    bool changedNotably(const SpeechRecognitionResult &partial) const
    {
        if (partial.text != m_lastPartial.text || partial.segments.size() != m_lastPartial.segments.size())
            return true;
        for (qsizetype i = 0; i < partial.segments.size(); ++i) {
            if (std::abs(partial.segments[i].confidence - m_lastPartial.segments[i].confidence) >= 0.1)
                return true;
        }
        return false;
    }

    PocketSphinxDecoders m_decoders;
    Reports m_reports;
    cmd_ln_t *m_config = nullptr; // the lean decoder's, which decodes the phrase grammars
    ps_decoder_t *m_decoder = nullptr; // the current run's: the lean decoder or the open one
    bool m_openInUse = false; // the current run decodes with the open model
    QTimer m_releaseTimer { this }; // the open model's grace period
    QString m_grammarKey;
    QString m_spottingKey;
    bool m_spotting = false;
    QByteArray m_held; // the last seconds of audio, while spotting
    int m_frameShift = 0; // from the decoder's frame numbers to the run's
    quint64 m_runId = 0;
    SpeechRunOptions m_options;
    qint64 m_samples = 0;
    int m_lastSpeechFrame = 0;
    bool m_voiceDetectorSettled = false;
    bool m_grammarActive = false; // the run decodes with its phrase grammar
    SpeechRecognitionResult m_lastPartial; // the last partial result reported
    // The decoder frame at which each word of the partial hypothesis first appeared there.
    QHash<WordSpan, int> m_firstSeen;
};

} // namespace vantrel

// The plugin's entry point (SpeechEnginePlugin). Log records go to the backend the executable
// hands over: this library has its own copy of the logging facade.
extern "C" Q_DECL_EXPORT vantrel::PocketSphinxWorker *vantrelMakePocketSphinxWorker(
    const vantrel::PocketSphinxRecognizer::Model *model, vantrel::PocketSphinxWorker::Reports *reports,
    const std::shared_ptr<vantrel::LogBackend> *logs)
{
    vantrel::VantrelLogging::installBackend(*logs);
    return new vantrel::PocketSphinxDecodingWorker(*model, std::move(*reports));
}
