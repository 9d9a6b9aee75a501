#include "Json5Reader.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <limits>

namespace vantrel {

using protocol::AnyCodable;

QString Json5Error::description() const
{
    if (line <= 0)
        return message;
    return QStringLiteral("%1 at line %2, column %3").arg(message).arg(line).arg(column);
}

namespace Json5Reader {

namespace {

bool isLineTerminator(char32_t c)
{
    return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char32_t c)
{
    switch (c) {
    case U'\t':
    case 0x0B:
    case 0x0C:
    case U' ':
    case 0xA0:
    case 0xFEFF:
        return true;
    default:
        break;
    }
    if (c < 0x80)
        return false;
    return QChar::category(c) == QChar::Separator_Space;
}

bool isIdentifierStart(char32_t c)
{
    if (c == U'$' || c == U'_')
        return true;
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
        return true;
    default:
        return false;
    }
}

bool isIdentifierPart(char32_t c)
{
    if (isIdentifierStart(c))
        return true;
    if (c < 0x80)
        return c >= U'0' && c <= U'9';
    if (c == 0x200C || c == 0x200D)
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

int hexDigit(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return int(c - U'A') + 10;
    return -1;
}

bool isDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

class Parser
{
public:
    explicit Parser(const QString &text)
        : m_text(text)
        , m_size(text.size())
    {
    }

    std::optional<AnyCodable> document(Json5Error *error)
    {
        std::optional<AnyCodable> value;
        if (skipSpace()) {
            value = parseValue(0);
            if (value && skipSpace() && m_pos != m_size) {
                fail("unexpected text after the value");
                value.reset();
            }
        }
        if (!value || m_failed) {
            value.reset();
            if (error)
                *error = m_error;
        }
        return value;
    }

private:
    const QString &m_text;
    const qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_failed = false;
    Json5Error m_error;

    std::nullopt_t fail(const char *message)
    {
        if (!m_failed) {
            m_failed = true;
            m_error.message = QString::fromUtf8(message);
            // Line and column of the current position.
            int line = 1;
            int column = 1;
            for (qsizetype i = 0; i < m_pos && i < m_size; ++i) {
                const QChar c = m_text.at(i);
                if (c == QLatin1Char('\n') || c == QChar(0x2028) || c == QChar(0x2029)
                    || (c == QLatin1Char('\r') && (i + 1 >= m_size || m_text.at(i + 1) != QLatin1Char('\n')))) {
                    ++line;
                    column = 1;
                } else {
                    ++column;
                }
            }
            m_error.line = line;
            m_error.column = column;
        }
        return std::nullopt;
    }

    bool atEnd() const { return m_pos >= m_size; }

    // The code point at the current position (0 at the end) and its length in UTF-16 units.
    char32_t peek(int *length = nullptr) const
    {
        if (atEnd()) {
            if (length)
                *length = 0;
            return 0;
        }
        const QChar c = m_text.at(m_pos);
        if (c.isHighSurrogate() && m_pos + 1 < m_size && m_text.at(m_pos + 1).isLowSurrogate()) {
            if (length)
                *length = 2;
            return QChar::surrogateToUcs4(c, m_text.at(m_pos + 1));
        }
        if (length)
            *length = 1;
        return c.unicode();
    }

    char32_t next()
    {
        int length = 0;
        const char32_t c = peek(&length);
        m_pos += length;
        return c;
    }

    bool consume(char32_t expected)
    {
        if (!atEnd() && peek() == expected) {
            next();
            return true;
        }
        return false;
    }

    bool consumeWord(QLatin1String word)
    {
        if (m_size - m_pos < word.size())
            return false;
        if (QStringView(m_text).mid(m_pos, word.size()) != word)
            return false;
        // The word must not run on into a longer identifier ("nullx", "Infinityy").
        const qsizetype after = m_pos + word.size();
        if (after < m_size) {
            const QChar c = m_text.at(after);
            char32_t cp = c.unicode();
            if (c.isHighSurrogate() && after + 1 < m_size && m_text.at(after + 1).isLowSurrogate())
                cp = QChar::surrogateToUcs4(c, m_text.at(after + 1));
            if (isIdentifierPart(cp) || cp == U'\\')
                return false;
        }
        m_pos = after;
        return true;
    }

    // Skips white space and comments; false on an unterminated block comment.
    bool skipSpace()
    {
        while (!atEnd()) {
            const char32_t c = peek();
            if (isWhiteSpace(c) || isLineTerminator(c)) {
                next();
                continue;
            }
            if (c == U'/' && m_pos + 1 < m_size) {
                const QChar second = m_text.at(m_pos + 1);
                if (second == QLatin1Char('/')) {
                    m_pos += 2;
                    while (!atEnd() && !isLineTerminator(peek()))
                        next();
                    continue;
                }
                if (second == QLatin1Char('*')) {
                    m_pos += 2;
                    const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos);
                    if (end < 0) {
                        m_pos = m_size;
                        fail("unterminated comment");
                        return false;
                    }
                    m_pos = end + 2;
                    continue;
                }
            }
            break;
        }
        return true;
    }

    std::optional<AnyCodable> parseValue(int depth)
    {
        if (depth > maxDepth)
            return fail("nesting too deep");
        if (atEnd())
            return fail("unexpected end of text");
        const char32_t c = peek();
        switch (c) {
        case U'{':
            return parseObject(depth);
        case U'[':
            return parseArray(depth);
        case U'"':
        case U'\'': {
            auto s = parseString();
            if (!s)
                return std::nullopt;
            return AnyCodable(*s);
        }
        default:
            break;
        }
        if (consumeWord(QLatin1String("null")))
            return AnyCodable();
        if (consumeWord(QLatin1String("true")))
            return AnyCodable(true);
        if (consumeWord(QLatin1String("false")))
            return AnyCodable(false);
        if (c == U'+' || c == U'-' || c == U'.' || isDigit(c) || c == U'I' || c == U'N')
            return parseNumber();
        return fail("unexpected character");
    }

    std::optional<AnyCodable> parseObject(int depth)
    {
        next(); // {
        AnyCodable::Object object;
        if (!skipSpace())
            return std::nullopt;
        while (true) {
            if (consume(U'}'))
                return AnyCodable(std::move(object));
            std::optional<QString> key;
            const char32_t c = peek();
            if (c == U'"' || c == U'\'')
                key = parseString();
            else if (isIdentifierStart(c) || c == U'\\')
                key = parseIdentifier();
            else if (atEnd())
                return fail("unterminated object");
            else
                return fail("expected a member name");
            if (!key || !skipSpace())
                return std::nullopt;
            if (!consume(U':'))
                return fail("expected ':' after a member name");
            if (!skipSpace())
                return std::nullopt;
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            object.insert_or_assign(std::move(*key), std::move(*value));
            if (!skipSpace())
                return std::nullopt;
            if (consume(U',')) {
                if (!skipSpace())
                    return std::nullopt;
                continue;
            }
            if (consume(U'}'))
                return AnyCodable(std::move(object));
            return atEnd() ? fail("unterminated object") : fail("expected ',' or '}'");
        }
    }

    std::optional<AnyCodable> parseArray(int depth)
    {
        next(); // [
        AnyCodable::Array array;
        if (!skipSpace())
            return std::nullopt;
        while (true) {
            if (consume(U']'))
                return AnyCodable(std::move(array));
            if (atEnd())
                return fail("unterminated array");
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            array.push_back(std::move(*value));
            if (!skipSpace())
                return std::nullopt;
            if (consume(U',')) {
                if (!skipSpace())
                    return std::nullopt;
                continue;
            }
            if (consume(U']'))
                return AnyCodable(std::move(array));
            return atEnd() ? fail("unterminated array") : fail("expected ',' or ']'");
        }
    }

    std::optional<char32_t> parseHex(int digits)
    {
        char32_t value = 0;
        for (int i = 0; i < digits; ++i) {
            const int d = atEnd() ? -1 : hexDigit(peek());
            if (d < 0)
                return fail("invalid hexadecimal escape");
            value = value * 16 + char32_t(d);
            next();
        }
        return value;
    }

    // A \u escape in a name or string; UTF-16 units are appended as they are, so escaped
    // surrogate pairs combine.
    std::optional<char16_t> parseUnicodeEscape()
    {
        const auto unit = parseHex(4);
        if (!unit)
            return std::nullopt;
        return char16_t(*unit);
    }

    static void append(QString &out, char32_t c)
    {
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
    }

    std::optional<QString> parseString()
    {
        const char32_t quote = next();
        QString out;
        while (true) {
            // Copy a run of plain characters at once; surrogate pairs pass through whole.
            qsizetype run = m_pos;
            while (run < m_size) {
                const char16_t u = m_text.at(run).unicode();
                if (u == quote || u == u'\\' || u == u'\n' || u == u'\r')
                    break;
                ++run;
            }
            if (run > m_pos) {
                out.append(QStringView(m_text).mid(m_pos, run - m_pos));
                m_pos = run;
            }
            if (atEnd())
                return fail("unterminated string");
            const char32_t c = next();
            if (c == quote)
                return out;
            if (c == U'\n' || c == U'\r')
                return fail("line break in a string");
            if (c != U'\\') {
                append(out, c);
                continue;
            }
            if (atEnd())
                return fail("unterminated string");
            const char32_t e = next();
            switch (e) {
            case U'b':
                out.append(QChar(u'\b'));
                break;
            case U'f':
                out.append(QChar(u'\f'));
                break;
            case U'n':
                out.append(QChar(u'\n'));
                break;
            case U'r':
                out.append(QChar(u'\r'));
                break;
            case U't':
                out.append(QChar(u'\t'));
                break;
            case U'v':
                out.append(QChar(u'\v'));
                break;
            case U'0':
                if (!atEnd() && isDigit(peek()))
                    return fail("octal escapes are not allowed");
                out.append(QChar(u'\0'));
                break;
            case U'x': {
                const auto v = parseHex(2);
                if (!v)
                    return std::nullopt;
                out.append(QChar(char16_t(*v)));
                break;
            }
            case U'u': {
                const auto unit = parseUnicodeEscape();
                if (!unit)
                    return std::nullopt;
                out.append(QChar(*unit));
                break;
            }
            case U'\r':
                consume(U'\n'); // a line continuation
                break;
            case U'\n':
            case 0x2028:
            case 0x2029:
                break; // a line continuation
            default:
                if (isDigit(e))
                    return fail("octal escapes are not allowed");
                append(out, e);
                break;
            }
        }
    }

    std::optional<QString> parseIdentifier()
    {
        QString out;
        bool first = true;
        while (!atEnd()) {
            char32_t c = peek();
            if (c == U'\\') {
                next();
                if (!consume(U'u'))
                    return fail("invalid escape in a member name");
                const auto unit = parseUnicodeEscape();
                if (!unit)
                    return std::nullopt;
                c = *unit;
                if (first ? !isIdentifierStart(c) : !isIdentifierPart(c))
                    return fail("invalid character in a member name");
                out.append(QChar(*unit));
            } else {
                if (first ? !isIdentifierStart(c) : !isIdentifierPart(c))
                    break;
                append(out, next());
            }
            first = false;
        }
        if (out.isEmpty())
            return fail("expected a member name");
        return out;
    }

    std::optional<AnyCodable> parseNumber()
    {
        bool negative = false;
        if (peek() == U'+' || peek() == U'-')
            negative = next() == U'-';
        if (consumeWord(QLatin1String("Infinity")))
            return AnyCodable(
                negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
        if (consumeWord(QLatin1String("NaN")))
            return AnyCodable(std::numeric_limits<double>::quiet_NaN());

        // Hexadecimal.
        if (peek() == U'0' && m_pos + 1 < m_size
            && (m_text.at(m_pos + 1) == QLatin1Char('x') || m_text.at(m_pos + 1) == QLatin1Char('X'))) {
            m_pos += 2;
            quint64 exact = 0;
            bool overflow = false;
            double approx = 0;
            int digits = 0;
            while (!atEnd() && hexDigit(peek()) >= 0) {
                const int d = hexDigit(next());
                ++digits;
                approx = approx * 16 + d;
                if (exact > (std::numeric_limits<quint64>::max() >> 4))
                    overflow = true;
                exact = (exact << 4) | quint64(d);
            }
            if (digits == 0)
                return fail("invalid hexadecimal number");
            if (!endsNumber())
                return fail("invalid number");
            if (!overflow) {
                if (!negative && exact <= quint64(std::numeric_limits<qint64>::max()))
                    return AnyCodable(qint64(exact));
                if (negative && exact <= quint64(std::numeric_limits<qint64>::max()) + 1)
                    return AnyCodable(qint64(0 - exact));
            }
            if (!std::isfinite(approx))
                return fail("number out of range");
            return AnyCodable(negative ? -approx : approx);
        }

        // Decimal: digits [. digits] [exp], or . digits [exp]; no leading zeros.
        QByteArray integral;
        QByteArray fraction;
        QByteArray exponent;
        bool hasPoint = false;
        while (!atEnd() && isDigit(peek()))
            integral.append(char(next()));
        if (integral.size() > 1 && integral.at(0) == '0')
            return fail("leading zeros are not allowed");
        if (consume(U'.')) {
            hasPoint = true;
            while (!atEnd() && isDigit(peek()))
                fraction.append(char(next()));
        }
        if (integral.isEmpty() && fraction.isEmpty())
            return fail("invalid number");
        if (!atEnd() && (peek() == U'e' || peek() == U'E')) {
            next();
            if (!atEnd() && (peek() == U'+' || peek() == U'-'))
                exponent.append(char(next()));
            qsizetype digitsStart = exponent.size();
            while (!atEnd() && isDigit(peek()))
                exponent.append(char(next()));
            if (exponent.size() == digitsStart)
                return fail("invalid exponent");
        }
        if (!endsNumber())
            return fail("invalid number");

        if (!hasPoint && exponent.isEmpty()) {
            const QByteArray text = (negative ? QByteArray("-") : QByteArray()) + integral;
            qint64 value = 0;
            const auto r = std::from_chars(text.constData(), text.constData() + text.size(), value);
            if (r.ec == std::errc() && r.ptr == text.constData() + text.size())
                return AnyCodable(value);
        }
        QByteArray normal = negative ? QByteArray("-") : QByteArray();
        normal += integral.isEmpty() ? QByteArray("0") : integral;
        normal += '.';
        normal += fraction.isEmpty() ? QByteArray("0") : fraction;
        if (!exponent.isEmpty())
            normal += 'e' + exponent;
        double d = 0;
        const auto r = std::from_chars(normal.constData(), normal.constData() + normal.size(), d);
        if (r.ec == std::errc::result_out_of_range && exponent.startsWith('-'))
            return AnyCodable(negative ? -0.0 : 0.0); // underflow reads as zero, as in JavaScript
        if (r.ec != std::errc() || r.ptr != normal.constData() + normal.size() || !std::isfinite(d))
            return fail("number out of range");
        return AnyCodable(d);
    }

    // A number must not run straight into a name or another number ("1x", "0x1g").
    bool endsNumber() const
    {
        if (atEnd())
            return true;
        const char32_t c = peek();
        return !(isIdentifierPart(c) || c == U'.' || c == U'\\');
    }
};

} // namespace

std::optional<AnyCodable> parse(QByteArrayView utf8, Json5Error *error)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(utf8);
    if (decoder.hasError()) {
        if (error)
            *error = Json5Error { QStringLiteral("the text is not valid UTF-8"), 0, 0 };
        return std::nullopt;
    }
    return Parser(text).document(error);
}

} // namespace Json5Reader
} // namespace vantrel
