#pragma once
// The pocketsphinx decoders behind one PocketSphinxRecognizer.
//
// Most of a model is only needed to decode open speech: the whole dictionary (some 20 MiB once
// indexed) and the language model with its search tables (some 60 MiB). Spotting phrases and
// decoding a small grammar need the acoustic model (some 6 MiB) and the pronunciations of their
// own words. Hence two decoders:
// - the lean one: the acoustic model with a dictionary of only the words its runs asked for,
//   each with the pronunciations the model's dictionary file gives it, looked up there once,
//   when the word is first needed. A word the file lacks gets the pronunciation its caller gave,
//   or one derived from its spelling, and a warning in the log saying so. Loaded at the first
//   use and kept.
// - the open one: the acoustic model, the whole dictionary and the language model. Loaded when a
//   run needs it, freed by releaseOpen() (the recognizer does that a grace period after the last
//   run that used it).
// Words added with addWord() reach both: the open decoder again each time it is loaded.
//
// Not thread-safe: only the recognizer's decoding thread touches it.

#include "Vantrel/Platform/PocketSphinxRecognizer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <pocketsphinx.h>

#include <utility>

namespace vantrel {

class PocketSphinxDecoders
{
public:
    explicit PocketSphinxDecoders(PocketSphinxRecognizer::Model model);
    ~PocketSphinxDecoders();
    PocketSphinxDecoders(const PocketSphinxDecoders &) = delete;
    PocketSphinxDecoders &operator=(const PocketSphinxDecoders &) = delete;

    // The lean decoder, loaded at the first call; null when the acoustic model cannot be loaded
    // (then every later call is null too, without trying again).
    ps_decoder_t *lean();
    // The lean decoder's configuration: the tuning both decoders share.
    cmd_ln_t *leanConfig() const { return m_leanConfig; }
    // The open decoder, loaded when it is not; null when the model cannot be loaded.
    ps_decoder_t *open();
    bool isOpenLoaded() const { return m_open != nullptr; }
    // Frees the open decoder and hands its memory back to the system.
    void releaseOpen();

    // Adds a word to both dictionaries, for every later run: a word the model's dictionary
    // knows keeps its pronunciations; otherwise `phones` (phones of the model), or phones
    // derived from the spelling when those are empty or not the model's.
    void addWord(const QString &word, const QString &phones);
    // The lean decoder's dictionary forms of the words of `phrase`, in order, the missing ones
    // added first; words that cannot be pronounced are left out.
    QStringList leanWords(const QString &phrase);
    // The lean decoder's entries of a word it knows: the word, then its further pronunciations
    // ("word(2)", ...).
    QStringList leanEntries(const QString &form);
    // Grows whenever the lean dictionary does: a search compiled before holds the old word list.
    quint64 leanRevision() const { return m_leanRevision; }

private:
    // A word and the phones a caller asked for (empty: none).
    using Word = std::pair<QString, QString>;

    cmd_ln_t *makeConfig(bool open) const;
    // Adds what the lean decoder lacks of `words`, looking them up in the dictionary file.
    void addToLean(const QList<Word> &words);
    // Adds what the open decoder lacks of `words`: the whole dictionary is loaded there.
    void addToOpen(const QList<Word> &words);

    PocketSphinxRecognizer::Model m_model;
    cmd_ln_t *m_leanConfig = nullptr;
    ps_decoder_t *m_lean = nullptr;
    bool m_leanAttempted = false;
    cmd_ln_t *m_openConfig = nullptr;
    ps_decoder_t *m_open = nullptr;
    QList<Word> m_added; // by addWord(), first phones of a word win
    quint64 m_leanRevision = 0;
};

} // namespace vantrel
