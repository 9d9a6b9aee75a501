#include "SpeechPronunciation.h"

#include <array>
#include <string_view>

namespace vantrel::SpeechPronunciation {

namespace {

struct Rule
{
    std::string_view letters;
    std::string_view phones;
};

// Longest groups first; each group is tried in order at every position.
constexpr std::array kGroups = {
    Rule { "tion", "SH AH N" },
    Rule { "sion", "ZH AH N" },
    Rule { "ough", "AO" },
    Rule { "tch", "CH" },
    Rule { "sch", "S K" },
    Rule { "igh", "AY" },
    Rule { "ch", "CH" },
    Rule { "sh", "SH" },
    Rule { "th", "TH" },
    Rule { "ph", "F" },
    Rule { "wh", "W" },
    Rule { "ck", "K" },
    Rule { "ng", "NG" },
    Rule { "nk", "NG K" },
    Rule { "qu", "K W" },
    Rule { "ee", "IY" },
    Rule { "ea", "IY" },
    Rule { "oo", "UW" },
    Rule { "ou", "AW" },
    Rule { "ow", "OW" },
    Rule { "oi", "OY" },
    Rule { "oy", "OY" },
    Rule { "ai", "EY" },
    Rule { "ay", "EY" },
    Rule { "au", "AO" },
    Rule { "aw", "AO" },
    Rule { "ei", "EY" },
    Rule { "ey", "IY" },
    Rule { "ie", "IY" },
    Rule { "ew", "UW" },
    Rule { "ue", "UW" },
    Rule { "er", "ER" },
    Rule { "ir", "ER" },
    Rule { "ur", "ER" },
    Rule { "ar", "AA R" },
    Rule { "or", "AO R" },
};

constexpr std::array<std::string_view, 26> kSingle = { "AE", "B", "K", "D", "EH", "F", "G", "HH", "IH", "JH", "K", "L",
    "M", "N", "AA", "P", "K", "R", "S", "T", "AH", "V", "W", "K S", "Y", "Z" };

// How the letters' names sound, for spelling out.
constexpr std::array<std::string_view, 26> kLetterNames = { "EY", "B IY", "S IY", "D IY", "IY", "EH F", "JH IY",
    "EY CH", "AY", "JH EY", "K EY", "EH L", "EH M", "EH N", "OW", "P IY", "K Y UW", "AA R", "EH S", "T IY", "Y UW",
    "V IY", "D AH B AH L Y UW", "EH K S", "W AY", "Z IY" };

constexpr std::array<std::string_view, 10> kDigitNames
    = { "Z IH R OW", "W AH N", "T UW", "TH R IY", "F AO R", "F AY V", "S IH K S", "S EH V AH N", "EY T", "N AY N" };

bool isVowel(QChar c)
{
    return c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u';
}

QString longVowel(QChar c)
{
    switch (c.unicode()) {
    case 'a':
        return QStringLiteral("EY");
    case 'e':
        return QStringLiteral("IY");
    case 'i':
        return QStringLiteral("AY");
    case 'o':
        return QStringLiteral("OW");
    case 'u':
        return QStringLiteral("UW");
    default:
        return {};
    }
}

bool hasVowelPhone(const QStringList &phones)
{
    static const QStringList vowels = { QStringLiteral("AA"), QStringLiteral("AE"), QStringLiteral("AH"),
        QStringLiteral("AO"), QStringLiteral("AW"), QStringLiteral("AY"), QStringLiteral("EH"), QStringLiteral("ER"),
        QStringLiteral("EY"), QStringLiteral("IH"), QStringLiteral("IY"), QStringLiteral("OW"), QStringLiteral("OY"),
        QStringLiteral("UH"), QStringLiteral("UW") };
    for (const QString &phone : phones)
        for (const QString &part : phone.split(u' '))
            if (vowels.contains(part))
                return true;
    return false;
}

QString spelledOut(const QString &letters)
{
    QStringList out;
    for (const QChar c : letters) {
        if (c >= u'a' && c <= u'z')
            out << QString::fromLatin1(kLetterNames[c.unicode() - 'a']);
        else if (c >= u'0' && c <= u'9')
            out << QString::fromLatin1(kDigitNames[c.unicode() - '0']);
    }
    return out.join(u' ');
}

} // namespace

QString dictionaryForm(const QString &word)
{
    QString out;
    for (const QChar c : word.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'\'')
            out.append(c);
    }
    return out;
}

QString derive(const QString &word)
{
    const QString form = dictionaryForm(word);
    QString letters;
    for (const QChar c : form)
        if (c != u'\'')
            letters.append(c);
    if (letters.isEmpty())
        return {};
    bool onlyLetters = true;
    for (const QChar c : letters)
        onlyLetters = onlyLetters && c >= u'a' && c <= u'z';
    if (!onlyLetters)
        return spelledOut(letters);

    const qsizetype n = letters.size();
    // Silent final "e" after a consonant, lengthening a single vowel before that consonant.
    qsizetype end = n;
    qsizetype longVowelAt = -1;
    if (n >= 3 && letters.back() == u'e' && !isVowel(letters[n - 2])) {
        end = n - 1;
        if (isVowel(letters[n - 3]) && (n == 3 || !isVowel(letters[n - 4])))
            longVowelAt = n - 3;
    }

    QStringList phones;
    qsizetype i = 0;
    while (i < end) {
        const QChar c = letters[i];
        if (i == longVowelAt) {
            phones << longVowel(c);
            ++i;
            continue;
        }
        // "nation", "motion": the vowel before "tion" is long.
        if ((c == u'a' || c == u'o') && QStringView(letters).mid(i + 1, 4) == QLatin1StringView("tion")) {
            phones << longVowel(c);
            ++i;
            continue;
        }
        if (i == 0 && end >= 2 && ((c == u'k' && letters[1] == u'n') || (c == u'w' && letters[1] == u'r'))) {
            ++i; // silent: "know", "write"
            continue;
        }
        bool matched = false;
        for (const Rule &rule : kGroups) {
            const auto len = qsizetype(rule.letters.size());
            if (i + len > end)
                continue;
            if (QStringView(letters).mid(i, len) == QLatin1StringView(rule.letters.data(), len)) {
                phones << QString::fromLatin1(rule.phones.data(), qsizetype(rule.phones.size()));
                i += len;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        const QChar next = i + 1 < n ? letters[i + 1] : QChar();
        if (!isVowel(c) && c == next && c != u'y') {
            ++i; // a doubled consonant sounds once
            continue;
        }
        const bool soft = next == u'e' || next == u'i' || next == u'y';
        if (c == u'c' && soft) {
            phones << QStringLiteral("S");
        } else if (c == u'g' && (next == u'e' || next == u'i') && i + 2 >= n) {
            phones << QStringLiteral("JH");
        } else if (c == u'y') {
            if (i == 0 && next.unicode() != 0 && isVowel(next))
                phones << QStringLiteral("Y");
            else if (i + 1 >= end)
                phones << QStringLiteral("IY");
            else
                phones << QStringLiteral("IH");
        } else if (c == u'x' && i == 0) {
            phones << QStringLiteral("Z");
        } else {
            phones << QString::fromLatin1(kSingle[c.unicode() - 'a']);
        }
        ++i;
    }
    if (!hasVowelPhone(phones))
        return spelledOut(letters);
    return phones.join(u' ');
}

QStringList variants(const QString &word)
{
    const QString base = derive(word);
    if (base.isEmpty())
        return {};
    static const QStringList vowels = { QStringLiteral("AA"), QStringLiteral("AE"), QStringLiteral("AH"),
        QStringLiteral("AO"), QStringLiteral("AW"), QStringLiteral("AY"), QStringLiteral("EH"), QStringLiteral("ER"),
        QStringLiteral("EY"), QStringLiteral("IH"), QStringLiteral("IY"), QStringLiteral("OW"), QStringLiteral("OY"),
        QStringLiteral("UH"), QStringLiteral("UW") };
    QStringList phones = base.split(u' ');
    bool seenVowel = false;
    for (QString &phone : phones) {
        if (!vowels.contains(phone))
            continue;
        if (phone == QLatin1String("AE"))
            phone = QStringLiteral("AA");
        else if (seenVowel && (phone == QLatin1String("EH") || phone == QLatin1String("IH")))
            phone = QStringLiteral("AH");
        seenVowel = true;
    }
    const QString other = phones.join(u' ');
    return other == base ? QStringList { base } : QStringList { base, other };
}

const QStringList &phoneSet()
{
    static const QStringList phones = QStringLiteral(
        "AA AE AH AO AW AY B CH D DH EH ER EY F G HH IH IY JH K L M N NG OW OY P R S SH T TH UH UW V W Y Z ZH")
                                          .split(u' ');
    return phones;
}

} // namespace vantrel::SpeechPronunciation
