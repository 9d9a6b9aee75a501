#include "PocketSphinxDecoders.h"

#include "Vantrel/Platform/PronunciationDictionary.h"
#include "Vantrel/Platform/SpeechPronunciation.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/HeapRelease.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>

#include <ckd_alloc.h>

namespace vantrel {

namespace {

Logger decodersLogger()
{
    return Logger::make(QStringLiteral("Speech"));
}

bool decoderKnows(ps_decoder_t *decoder, const QString &form)
{
    char *phones = ps_lookup_word(decoder, form.toUtf8().constData());
    const bool known = phones != nullptr;
    ckd_free(phones);
    return known;
}

// The phones a caller asked for, when they are the model's: upper case, single blanks.
QString validPhones(const QString &phones)
{
    const QString requested = phones.simplified().toUpper();
    const QStringList parts = requested.split(u' ', Qt::SkipEmptyParts);
    const bool valid = !parts.isEmpty()
        && std::ranges::all_of(parts, [](const QString &p) { return SpeechPronunciation::phoneSet().contains(p); });
    return valid ? requested : QString();
}

// Pronunciations for a word the model's dictionary lacks: the caller's, else derived.
QStringList pronunciationsOfUnknown(const QString &form, const QString &phones)
{
    const QString requested = validPhones(phones);
    return requested.isEmpty() ? SpeechPronunciation::variants(form) : QStringList { requested };
}

// Adds words with their pronunciations; the searches are rebuilt once, after the last entry
// (rebuilding the open model's search takes a tenth of a second).
void addEntries(ps_decoder_t *decoder, const QList<std::pair<QString, QStringList>> &words)
{
    qsizetype remaining = 0;
    for (const auto &[form, pronunciations] : words)
        remaining += pronunciations.size();
    for (const auto &[form, pronunciations] : words) {
        // Further pronunciations are the dictionary's alternates: "word(2)", "word(3)".
        for (qsizetype i = 0; i < pronunciations.size(); ++i) {
            const QString entry = i == 0 ? form : QStringLiteral("%1(%2)").arg(form).arg(i + 1);
            const bool last = --remaining == 0;
            if (ps_add_word(
                    decoder, entry.toUtf8().constData(), pronunciations[i].toLatin1().constData(), last ? TRUE : FALSE)
                < 0)
                decodersLogger().warning(QStringLiteral("Could not add a word to the speech dictionary"));
        }
    }
}

} // namespace

PocketSphinxDecoders::PocketSphinxDecoders(PocketSphinxRecognizer::Model model)
    : m_model(std::move(model))
{
}

PocketSphinxDecoders::~PocketSphinxDecoders()
{
    releaseOpen();
    if (m_lean) {
        holdHeapTrimThreshold();
        ps_free(m_lean);
    }
    if (m_leanConfig)
        cmd_ln_free_r(m_leanConfig);
    if (m_lean)
        releaseFreedHeap();
}

cmd_ln_t *PocketSphinxDecoders::makeConfig(bool open) const
{
    const QByteArray hmm = m_model.acousticModel.toLocal8Bit();
    const QByteArray lm = m_model.languageModel.toLocal8Bit();
    const QByteArray dict = m_model.dictionary.toLocal8Bit();
    // Live use must keep up with the microphone on one core: a narrower beam (at most 3000
    // active HMMs and 10 word exits per frame), phone lookahead, and no second flat-lexicon
    // pass. The best-path search over the lattice stays on: it gives the word confidences.
    // Without a dictionary the decoder knows the model's fillers (silence, noise) only.
    if (!open) {
        return cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-logfn", "/dev/null", "-maxhmmpf",
            "3000", "-maxwpf", "10", "-pl_window", "5", "-fwdflat", "no", "-bestpath", "yes",
            static_cast<const char *>(nullptr));
    }
    return cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
        dict.constData(), "-logfn", "/dev/null", "-maxhmmpf", "3000", "-maxwpf", "10", "-pl_window", "5", "-fwdflat",
        "no", "-bestpath", "yes", static_cast<const char *>(nullptr));
}

ps_decoder_t *PocketSphinxDecoders::lean()
{
    if (m_leanAttempted)
        return m_lean;
    m_leanAttempted = true;
    m_leanConfig = makeConfig(false);
    if (m_leanConfig)
        m_lean = ps_init(m_leanConfig);
    if (!m_lean) {
        decodersLogger().error(
            QStringLiteral("Speech model could not be loaded"), { { QStringLiteral("model"), m_model.acousticModel } });
        return nullptr;
    }
    addToLean(m_added);
    return m_lean;
}

ps_decoder_t *PocketSphinxDecoders::open()
{
    if (m_open)
        return m_open;
    QElapsedTimer loading;
    loading.start();
    m_openConfig = makeConfig(true);
    if (m_openConfig)
        m_open = ps_init(m_openConfig);
    if (!m_open) {
        decodersLogger().error(QStringLiteral("Speech language model could not be loaded"),
            { { QStringLiteral("model"), m_model.languageModel } });
        if (m_openConfig)
            cmd_ln_free_r(m_openConfig);
        m_openConfig = nullptr;
        return nullptr;
    }
    addToOpen(m_added);
    decodersLogger().info(QStringLiteral("Loaded the speech model's dictionary and language model"),
        { { QStringLiteral("ms"), loading.elapsed() } });
    return m_open;
}

void PocketSphinxDecoders::releaseOpen()
{
    if (!m_open)
        return;
    holdHeapTrimThreshold();
    ps_free(m_open);
    m_open = nullptr;
    cmd_ln_free_r(m_openConfig);
    m_openConfig = nullptr;
    // The dictionary and the language model's tables are many small allocations; freed, they
    // stay in the allocator's arenas unless handed back to the system.
    releaseFreedHeap();
    decodersLogger().info(QStringLiteral("Released the speech model's dictionary and language model"));
}

void PocketSphinxDecoders::addWord(const QString &word, const QString &phones)
{
    const QString form = SpeechPronunciation::dictionaryForm(word);
    if (form.isEmpty() || std::ranges::any_of(m_added, [&form](const Word &added) { return added.first == form; }))
        return;
    m_added.append({ form, phones });
    if (m_lean)
        addToLean({ { form, phones } });
    if (m_open)
        addToOpen({ { form, phones } });
}

QStringList PocketSphinxDecoders::leanWords(const QString &phrase)
{
    QStringList forms;
    for (const QString &token : phrase.split(u' ', Qt::SkipEmptyParts)) {
        const QString form = SpeechPronunciation::dictionaryForm(token);
        if (!form.isEmpty())
            forms << form;
    }
    if (!m_lean)
        return {};
    QList<Word> words;
    for (const QString &form : std::as_const(forms))
        words.append({ form, QString() });
    addToLean(words);
    forms.removeIf([this](const QString &form) { return !decoderKnows(m_lean, form); });
    return forms;
}

QStringList PocketSphinxDecoders::leanEntries(const QString &form)
{
    QStringList entries;
    if (!m_lean || !decoderKnows(m_lean, form))
        return entries;
    entries << form;
    while (decoderKnows(m_lean, QStringLiteral("%1(%2)").arg(form).arg(entries.size() + 1)))
        entries << QStringLiteral("%1(%2)").arg(form).arg(entries.size() + 1);
    return entries;
}

void PocketSphinxDecoders::addToLean(const QList<Word> &words)
{
    QSet<QString> seen;
    QList<Word> missing;
    for (const Word &word : words) {
        if (!seen.contains(word.first) && !decoderKnows(m_lean, word.first))
            missing.append(word);
        seen.insert(word.first);
    }
    if (missing.isEmpty())
        return;
    QStringList forms;
    for (const Word &word : std::as_const(missing))
        forms << word.first;
    const QHash<QString, QStringList> listed = PronunciationDictionary::lookup(m_model.dictionary, forms);
    QList<std::pair<QString, QStringList>> entries;
    for (const auto &[form, phones] : std::as_const(missing)) {
        QStringList pronunciations = listed.value(form);
        if (pronunciations.isEmpty()) {
            pronunciations = pronunciationsOfUnknown(form, phones);
            if (pronunciations.isEmpty()) {
                decodersLogger().warning(
                    QStringLiteral("The speech dictionary has no word \"%1\" and it cannot be pronounced from its "
                                   "spelling; it cannot be recognised")
                        .arg(form));
                continue;
            }
            if (validPhones(phones).isEmpty()) {
                decodersLogger().warning(QStringLiteral("The speech dictionary has no word \"%1\"; its pronunciation "
                                                        "is guessed from its spelling (%2)")
                                             .arg(form, pronunciations.join(QStringLiteral(" or "))));
            }
        }
        entries.append({ form, pronunciations });
    }
    if (entries.isEmpty())
        return;
    addEntries(m_lean, entries);
    ++m_leanRevision;
}

void PocketSphinxDecoders::addToOpen(const QList<Word> &words)
{
    QList<std::pair<QString, QStringList>> entries;
    for (const auto &[form, phones] : words) {
        if (decoderKnows(m_open, form))
            continue;
        const QStringList pronunciations = pronunciationsOfUnknown(form, phones);
        if (!pronunciations.isEmpty())
            entries.append({ form, pronunciations });
    }
    if (!entries.isEmpty())
        addEntries(m_open, entries);
}

} // namespace vantrel
