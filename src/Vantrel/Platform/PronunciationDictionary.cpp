#include "PronunciationDictionary.h"

#include <QFile>
#include <QSet>

namespace vantrel::PronunciationDictionary {

namespace {

// Debian's US-English dictionary is 3.2 MB; a file past this is not a dictionary.
constexpr qint64 kMaxDictionaryBytes = 64 * 1024 * 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// "read(2)" is a further pronunciation of "read".
QByteArray entryBaseWord(const QByteArray &entry)
{
    if (entry.endsWith(')')) {
        const qsizetype open = entry.lastIndexOf('(');
        if (open > 0)
            return entry.left(open);
    }
    return entry;
}

} // namespace

QHash<QString, QStringList> lookup(const QString &path, const QStringList &words)
{
    QHash<QString, QStringList> found;
    QSet<QByteArray> wanted;
    for (const QString &word : words) {
        if (!word.isEmpty())
            wanted.insert(word.toUtf8());
    }
    QFile file(path);
    if (wanted.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxDictionaryBytes)
        return found;
    const QByteArray text = file.readAll();
    const char *data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size;) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = size;
        qsizetype wordEnd = at;
        while (wordEnd < end && !isBlank(data[wordEnd]))
            ++wordEnd;
        // Compared without a copy: most of the file's 130,000 lines are not wanted.
        const QByteArray entry = QByteArray::fromRawData(data + at, wordEnd - at);
        const QByteArray base = entryBaseWord(entry);
        if (wanted.contains(base)) {
            const QString phones = QString::fromLatin1(data + wordEnd, end - wordEnd).simplified();
            if (!phones.isEmpty())
                found[QString::fromUtf8(base)] << phones;
        }
        at = end + 1;
    }
    return found;
}

} // namespace vantrel::PronunciationDictionary
