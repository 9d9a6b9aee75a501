#pragma once
// Pronunciations read straight from a speech model's dictionary file, in the CMU format Debian's
// models ship: one entry a line, the word, then its phones, separated by blanks; further
// pronunciations of a word are entries of their own named "word(2)", "word(3)", ...
//
// Handing the whole file to the decoder costs some 20 MiB once indexed. A keyword search or a
// small grammar needs a handful of words: they are looked up here, in one pass over the file,
// and only those reach the decoder.

#include <QHash>
#include <QString>
#include <QStringList>

namespace vantrel::PronunciationDictionary {

// The pronunciations the file gives each of `words` (dictionary forms: lower case), in the
// file's order; words the file lacks have no entry. Empty when the file cannot be read.
QHash<QString, QStringList> lookup(const QString &path, const QStringList &words);

} // namespace vantrel::PronunciationDictionary
