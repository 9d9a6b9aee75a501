#include "Vantrel/ExecApprovals/ExecShellGrammar.h"

#include <QChar>

#include <string>

namespace vantrel::ExecShellGrammar {

namespace {

bool isAsciiLetter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

bool isDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

bool isNameStart(char32_t c)
{
    return isAsciiLetter(c) || c == U'_';
}

bool isNameCharacter(char32_t c)
{
    return isNameStart(c) || isDigit(c);
}

// Outside ASCII only what no shell reads as syntax or white space: letters, marks, numbers,
// punctuation and symbols. Separators (the no-break space among them), controls, format
// characters and unassigned code points are refused.
bool isAllowedNonAscii(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return !QChar::isSpace(c);
    default:
        return false;
    }
}

bool isPlainAscii(char32_t c)
{
    if (isAsciiLetter(c) || isDigit(c))
        return true;
    switch (c) {
    case U'_':
    case U'-':
    case U'.':
    case U'/':
    case U':':
    case U',':
    case U'+':
    case U'@':
    case U'%':
    case U'=':
    case U'~':
    case U'^':
    case U'!':
        return true;
    default:
        return false;
    }
}

bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t';
}

// The whole text as code points, or nothing when it holds a character no command may hold
// anywhere (not even quoted): a control character other than tab and line feed, a lone
// surrogate, or a non-ASCII character outside the allowed classes.
std::optional<std::u32string> codePoints(const QString &text)
{
    std::u32string out;
    out.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        if (unit.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return std::nullopt;
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            ++i;
        } else if (unit.isLowSurrogate()) {
            return std::nullopt;
        }
        if (c < 0x20 && c != U'\t' && c != U'\n')
            return std::nullopt;
        if (c == 0x7F)
            return std::nullopt;
        if (c >= 0x80 && !isAllowedNonAscii(c))
            return std::nullopt;
        out.push_back(c);
    }
    return out;
}

QString toQString(const std::u32string &text)
{
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

class Parser
{
public:
    explicit Parser(std::u32string text)
        : m_text(std::move(text))
    {
    }

    std::optional<QList<SimpleCommand>> run()
    {
        QList<SimpleCommand> commands;
        SimpleCommand current;
        bool afterOperator = false; // "&&", "||" or "|" still needs its right-hand command
        auto close = [&]() {
            commands.append(current);
            current = {};
        };
        while (true) {
            while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
                ++m_pos;
            if (m_pos >= m_text.size())
                break;
            const char32_t c = m_text[m_pos];
            const char32_t next = at(m_pos + 1);
            if (c == U'\n') {
                // A line feed ends a command; after an operator the command goes on below.
                if (!current.words.isEmpty()) {
                    close();
                    afterOperator = false;
                }
                ++m_pos;
                continue;
            }
            if (c == U';') {
                if (current.words.isEmpty())
                    return std::nullopt;
                close();
                afterOperator = false;
                ++m_pos;
                continue;
            }
            if ((c == U'&' && next == U'&') || (c == U'|' && next == U'|')) {
                if (current.words.isEmpty())
                    return std::nullopt;
                close();
                afterOperator = true;
                m_pos += 2;
                continue;
            }
            if (c == U'|') {
                if (next == U'&' || current.words.isEmpty())
                    return std::nullopt;
                close();
                afterOperator = true;
                ++m_pos;
                continue;
            }
            if (c == U'&')
                return std::nullopt; // in the background, or dash's "&" before ">"
            const bool descriptor = isDigit(c) && (next == U'>' || next == U'<');
            if (descriptor || c == U'>' || c == U'<') {
                if (current.words.isEmpty())
                    return std::nullopt; // before the program word
                std::optional<Redirection> redirection = parseRedirection();
                if (!redirection)
                    return std::nullopt;
                current.redirections.append(*redirection);
                continue;
            }
            std::optional<Word> word = parseWord();
            if (!word)
                return std::nullopt;
            current.words.append(*word);
        }
        if (afterOperator && current.words.isEmpty())
            return std::nullopt;
        if (!current.words.isEmpty())
            close();
        return commands;
    }

private:
    char32_t at(std::size_t i) const { return i < m_text.size() ? m_text[i] : U'\0'; }

    // Where a word, a redirection's target or a descriptor's digit may end.
    bool isBoundary(char32_t c) const
    {
        return c == U'\0' || isBlank(c) || c == U'\n' || c == U';' || c == U'&' || c == U'|';
    }

    std::optional<Redirection> parseRedirection()
    {
        Redirection redirection;
        if (isDigit(m_text[m_pos])) {
            redirection.fd = int(m_text[m_pos] - U'0');
            ++m_pos;
        }
        const char32_t c = at(m_pos);
        const char32_t next = at(m_pos + 1);
        if (c == U'<') {
            if (next == U'<' || next == U'>' || next == U'&' || next == U'(')
                return std::nullopt;
            redirection.op = QStringLiteral("<");
            ++m_pos;
        } else if (next == U'>') {
            redirection.op = QStringLiteral(">>");
            m_pos += 2;
        } else if (next == U'&') {
            // Only a descriptor's single digit: "2>&1". With a word there bash writes a file
            // and dash refuses; with more digits the two disagree too.
            const char32_t digit = at(m_pos + 2);
            if (!isDigit(digit) || !isBoundary(at(m_pos + 3)))
                return std::nullopt;
            redirection.op = QStringLiteral(">&");
            redirection.target.value = QString(QChar(char16_t(digit)));
            m_pos += 3;
            return redirection;
        } else if (next == U'|' || next == U'(') {
            return std::nullopt;
        } else {
            redirection.op = QStringLiteral(">");
            ++m_pos;
        }
        while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
            ++m_pos;
        std::optional<Word> target = parseWord();
        if (!target)
            return std::nullopt;
        redirection.target = *target;
        return redirection;
    }

    // "$NAME" or "${NAME}" at m_pos, appended as written.
    bool parseExpansion(std::u32string &out)
    {
        std::size_t i = m_pos + 1;
        const bool braced = at(i) == U'{';
        if (braced)
            ++i;
        if (!isNameStart(at(i)))
            return false;
        while (isNameCharacter(at(i)))
            ++i;
        if (braced) {
            if (at(i) != U'}')
                return false;
            ++i;
        }
        out.append(m_text, m_pos, i - m_pos);
        m_pos = i;
        return true;
    }

    // The unquoted "~" at m_pos starts a word: a tilde-prefix when plain characters alone stand
    // between it and the first "/" or the word's end.
    void markTildePrefix(Word &word) const
    {
        std::size_t end = m_pos + 1;
        while (!isBoundary(at(end)) && at(end) != U'/') {
            const char32_t c = at(end);
            if (c == U'\'' || c == U'"' || c == U'$' || c == U'<' || c == U'>') {
                word.otherTilde = true;
                return;
            }
            ++end;
        }
        word.tildeUser = toQString(m_text.substr(m_pos + 1, end - m_pos - 1));
    }

    std::optional<Word> parseWord()
    {
        Word word;
        std::u32string value;
        const std::size_t start = m_pos;
        // An unquoted "[" makes a pattern once any "]" follows it.
        bool bracket = false;
        while (m_pos < m_text.size()) {
            const char32_t c = m_text[m_pos];
            if (isBoundary(c))
                break;
            if (c == U'<' || c == U'>')
                return std::nullopt; // a redirection against a word: "a2>x", "{fd}>x"
            if (c == U'\'') {
                const std::size_t end = m_text.find(U'\'', m_pos + 1);
                if (end == std::u32string::npos)
                    return std::nullopt;
                value.append(m_text, m_pos + 1, end - m_pos - 1);
                if (bracket && m_text.substr(m_pos + 1, end - m_pos - 1).find(U']') != std::u32string::npos)
                    word.globs = true;
                word.quoted = true;
                m_pos = end + 1;
                continue;
            }
            if (c == U'"') {
                ++m_pos;
                while (true) {
                    const char32_t q = at(m_pos);
                    if (m_pos >= m_text.size() || q == U'\\' || q == U'`')
                        return std::nullopt;
                    if (q == U'"')
                        break;
                    if (q == U'$') {
                        if (!parseExpansion(value))
                            return std::nullopt;
                        word.expands = true;
                        continue;
                    }
                    if (q == U']' && bracket)
                        word.globs = true;
                    value.push_back(q);
                    ++m_pos;
                }
                ++m_pos;
                word.quoted = true;
                continue;
            }
            if (c == U'$') {
                if (!parseExpansion(value))
                    return std::nullopt;
                word.expands = true;
                continue;
            }
            if (c == U'~') {
                if (m_pos == start)
                    markTildePrefix(word);
                else
                    word.otherTilde = true;
            }
            if (c == U'*' || c == U'?' || (c == U']' && bracket)) {
                word.globs = true;
            } else if (c == U'[') {
                bracket = true;
            } else if (c != U']' && !(c >= 0x80 || isPlainAscii(c))) {
                return std::nullopt; // "#", "\", "`", "{", "(", ...
            }
            value.push_back(c);
            ++m_pos;
        }
        if (m_pos == start)
            return std::nullopt;
        word.value = toQString(value);
        return word;
    }

    std::u32string m_text;
    std::size_t m_pos = 0;
};

} // namespace

std::optional<QList<SimpleCommand>> parse(const QString &text)
{
    std::optional<std::u32string> points = codePoints(text);
    if (!points)
        return std::nullopt;
    return Parser(std::move(*points)).run();
}

bool isProgramWordCharacter(char32_t c)
{
    if (c >= 0x80)
        return isAllowedNonAscii(c);
    return isPlainAscii(c) && c != U'=' && c != U'%' && c != U'!' && c != U'~';
}

} // namespace vantrel::ExecShellGrammar
