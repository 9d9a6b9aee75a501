#include "Json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vantrel::protocol::Json {

namespace {

class Reader
{
public:
    explicit Reader(QByteArrayView text)
        : m_begin(text.data())
        , m_p(text.data())
        , m_end(text.data() + text.size())
    {
    }

    std::optional<AnyCodable> document(JsonError *error)
    {
        skipSpace();
        auto value = parseValue(0);
        if (value) {
            skipSpace();
            if (m_p != m_end) {
                fail("unexpected text after the JSON value");
                value.reset();
            }
        }
        if (!value && error)
            *error = m_error;
        return value;
    }

private:
    const char *m_begin;
    const char *m_p;
    const char *m_end;
    JsonError m_error;
    QByteArray m_scratch; // reused by every string with escapes
    std::vector<AnyCodable::Array> m_elements; // per depth: the elements of the open array

    std::nullopt_t fail(const char *message)
    {
        if (m_error.message.isEmpty()) {
            m_error.message = QString::fromUtf8(message);
            m_error.offset = m_p - m_begin;
        }
        return std::nullopt;
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool consumeLiteral(const char *word)
    {
        const size_t n = std::strlen(word);
        if (size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            return false;
        m_p += n;
        return true;
    }

    std::optional<AnyCodable> parseValue(int depth)
    {
        if (m_p == m_end)
            return fail("unexpected end of input");
        switch (*m_p) {
        case '{':
            return parseObject(depth);
        case '[':
            return parseArray(depth);
        case '"': {
            auto s = parseString();
            if (!s)
                return std::nullopt;
            return AnyCodable(std::move(*s));
        }
        case 't':
            if (consumeLiteral("true"))
                return AnyCodable(true);
            return fail("invalid literal");
        case 'f':
            if (consumeLiteral("false"))
                return AnyCodable(false);
            return fail("invalid literal");
        case 'n':
            if (consumeLiteral("null"))
                return AnyCodable();
            return fail("invalid literal");
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))
                return parseNumber();
            return fail("unexpected character");
        }
    }

    std::optional<AnyCodable> parseObject(int depth)
    {
        if (depth >= maxDepth)
            return fail("nesting too deep");
        ++m_p; // '{'
        AnyCodable::Object object;
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return AnyCodable(std::move(object));
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                return fail("expected a string key");
            auto key = parseString();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return fail("expected ':'");
            ++m_p;
            skipSpace();
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            // A repeated key keeps its last value, as most readers do.
            // Keys usually come sorted (as this writer writes them): the hint makes that cheap.
            object.insert_or_assign(object.end(), std::move(*key), std::move(*value));
            skipSpace();
            if (m_p == m_end)
                return fail("unexpected end of input in object");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == '}') {
                ++m_p;
                return AnyCodable(std::move(object));
            }
            return fail("expected ',' or '}'");
        }
    }

    std::optional<AnyCodable> parseArray(int depth)
    {
        if (depth >= maxDepth)
            return fail("nesting too deep");
        ++m_p; // '['
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return AnyCodable(AnyCodable::Array());
        }
        // Elements gather in a buffer kept for this depth, so the array itself is allocated
        // once at its final size.
        if (m_elements.size() <= size_t(depth))
            m_elements.resize(size_t(depth) + 1);
        const size_t first = m_elements[size_t(depth)].size();
        const auto take = [&] {
            auto &items = m_elements[size_t(depth)];
            AnyCodable::Array array(
                std::make_move_iterator(items.begin() + qsizetype(first)), std::make_move_iterator(items.end()));
            items.resize(first);
            return array;
        };
        for (;;) {
            skipSpace();
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            m_elements[size_t(depth)].push_back(std::move(*value));
            skipSpace();
            if (m_p == m_end)
                return fail("unexpected end of input in array");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == ']') {
                ++m_p;
                return AnyCodable(take());
            }
            return fail("expected ',' or ']'");
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool parseHex4(char16_t *out)
    {
        if (m_end - m_p < 4)
            return false;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(m_p[i]);
            if (d < 0)
                return false;
            v = v * 16 + d;
        }
        m_p += 4;
        *out = char16_t(v);
        return true;
    }

    // Where the plain run of a string ends: the closing quote, a backslash, a control
    // character or the end of the text. Eight bytes at a time while none of them can end it.
    const char *plainRunEnd(const char *p) const
    {
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        while (m_end - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            const quint64 quote = w ^ (ones * '"');
            const quint64 slash = w ^ (ones * '\\');
            // A byte is zero (or below 0x20) when subtracting sets its high bit that was clear.
            const quint64 hit = ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((w - ones * 0x20) & ~w);
            if (hit & highs)
                break;
            p += 8;
        }
        while (p != m_end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            ++p;
        }
        return p;
    }

    // Strings short enough to repeat (keys, kinds, roles) come from a small per-thread cache
    // that hands out shared copies instead of converting and allocating each time.
    struct CachedString
    {
        quint8 size = 0;
        char bytes[23] {};
        QString text;
    };
    static constexpr qsizetype cacheableSize = 23;

    static QString plainString(const char *begin, qsizetype size)
    {
        if (size == 0)
            return QString::fromUtf8(begin, 0);
        if (size > cacheableSize)
            return QString::fromUtf8(begin, size);
        thread_local std::array<CachedString, 512> cache;
        quint32 hash = 2166136261u;
        for (qsizetype i = 0; i < size; ++i)
            hash = (hash ^ static_cast<unsigned char>(begin[i])) * 16777619u;
        CachedString &slot = cache[(hash ^ (hash >> 15)) & 511];
        if (slot.size != size || std::memcmp(slot.bytes, begin, size_t(size)) != 0) {
            slot.text = QString::fromUtf8(begin, size);
            slot.size = quint8(size);
            std::memcpy(slot.bytes, begin, size_t(size));
        }
        return slot.text;
    }

    std::optional<QString> parseString()
    {
        ++m_p; // opening quote
        const char *start = m_p;
        m_p = plainRunEnd(m_p);
        if (m_p == m_end)
            return fail("unterminated string");
        if (*m_p == '"') {
            QString s = plainString(start, m_p - start);
            ++m_p;
            return s;
        }
        if (static_cast<unsigned char>(*m_p) < 0x20)
            return fail("control character in string");
        // Escapes: the text is gathered as UTF-8 and converted at the end. A \u escape adds its
        // unit as it stands (a lone surrogate stays one), so the UTF-8 before it is converted
        // first; so is a first run that ends inside a multi-byte sequence, which the decoder
        // would otherwise join with what follows.
        QString out;
        QByteArray &pending = m_scratch; // UTF-8 not yet converted
        pending.clear();
        if (m_p != start && static_cast<unsigned char>(m_p[-1]) >= 0x80)
            out = QString::fromUtf8(start, m_p - start);
        else
            pending.append(start, m_p - start);
        while (m_p != m_end) {
            const char *run = m_p;
            m_p = plainRunEnd(m_p);
            pending.append(run, m_p - run);
            if (m_p == m_end)
                break;
            const char c = *m_p;
            if (c == '"') {
                out += QString::fromUtf8(pending);
                ++m_p;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("control character in string");
            ++m_p; // the backslash
            if (m_p == m_end)
                return fail("unterminated escape");
            const char e = *m_p++;
            char16_t unit = 0;
            switch (e) {
            case '"':
                pending.append('"');
                continue;
            case '\\':
                pending.append('\\');
                continue;
            case '/':
                pending.append('/');
                continue;
            case 'b':
                pending.append('\b');
                continue;
            case 'f':
                pending.append('\f');
                continue;
            case 'n':
                pending.append('\n');
                continue;
            case 'r':
                pending.append('\r');
                continue;
            case 't':
                pending.append('\t');
                continue;
            case 'u':
                if (!parseHex4(&unit))
                    return fail("invalid \\u escape");
                out += QString::fromUtf8(pending);
                pending.clear();
                out += QChar(unit);
                continue;
            default:
                return fail("invalid escape");
            }
        }
        return fail("unterminated string");
    }

    std::optional<AnyCodable> parseNumber()
    {
        const char *start = m_p;
        bool isFloat = false;
        if (*m_p == '-')
            ++m_p;
        if (m_p == m_end)
            return fail("invalid number");
        if (*m_p == '0') {
            ++m_p;
        } else if (*m_p >= '1' && *m_p <= '9') {
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        } else {
            return fail("invalid number");
        }
        if (m_p != m_end && *m_p == '.') {
            isFloat = true;
            ++m_p;
            if (m_p == m_end || *m_p < '0' || *m_p > '9')
                return fail("invalid number");
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            isFloat = true;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || *m_p < '0' || *m_p > '9')
                return fail("invalid number");
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        }
        if (!isFloat) {
            qint64 integer = 0;
            const auto r = std::from_chars(start, m_p, integer);
            if (r.ec == std::errc() && r.ptr == m_p)
                return AnyCodable(integer);
        }
        double d = 0;
        const auto r = std::from_chars(start, m_p, d);
        if (r.ec != std::errc() || r.ptr != m_p || !std::isfinite(d)) {
            m_p = start;
            return fail("Unsupported type");
        }
        return AnyCodable(d);
    }
};

class Writer
{
public:
    Writer(Format format)
        : m_pretty(format == Format::Pretty)
    {
    }

    bool write(const AnyCodable &value, int depth)
    {
        if (depth > maxDepth)
            return fail("nesting too deep");
        const auto normal = value.jsonKindValue();
        if (!normal)
            return fail("Unsupported type");
        switch (normal->kind()) {
        case AnyCodable::Kind::Null:
            m_out.append("null");
            return true;
        case AnyCodable::Kind::Bool:
            m_out.append(normal->asBool() ? "true" : "false");
            return true;
        case AnyCodable::Kind::Integer: {
            char buffer[32];
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, normal->asInteger());
            m_out.append(buffer, r.ptr - buffer);
            return true;
        }
        case AnyCodable::Kind::Double:
            return writeDouble(normal->asDouble());
        case AnyCodable::Kind::String:
            writeString(normal->asString());
            return true;
        case AnyCodable::Kind::Array: {
            const auto &array = normal->asArray();
            m_out.append('[');
            bool first = true;
            for (const AnyCodable &element : array) {
                if (!first)
                    m_out.append(',');
                first = false;
                newline(depth + 1);
                if (!write(element, depth + 1))
                    return false;
            }
            if (!array.empty())
                newline(depth);
            m_out.append(']');
            return true;
        }
        case AnyCodable::Kind::Object: {
            const auto &object = normal->asObject();
            m_out.append('{');
            bool first = true;
            for (const auto &[key, member] : object) {
                if (!first)
                    m_out.append(',');
                first = false;
                newline(depth + 1);
                writeString(key);
                m_out.append(m_pretty ? ": " : ":");
                if (!write(member, depth + 1))
                    return false;
            }
            if (!object.empty())
                newline(depth);
            m_out.append('}');
            return true;
        }
        case AnyCodable::Kind::Generic:
            break;
        }
        return fail("Unsupported type");
    }

    QByteArray m_out;
    JsonError m_error;

private:
    bool m_pretty;

    bool fail(const char *message)
    {
        m_error.message = QString::fromUtf8(message);
        return false;
    }

    void newline(int depth)
    {
        if (!m_pretty)
            return;
        m_out.append('\n');
        m_out.append(QByteArray(depth * 2, ' '));
    }

    bool writeDouble(double d)
    {
        if (!std::isfinite(d))
            return fail("Unsupported type: non-finite number");
        char buffer[40];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
        const qsizetype n = r.ptr - buffer;
        m_out.append(buffer, n);
        // Keep whole floating-point values floating-point when read back.
        if (std::memchr(buffer, '.', n) == nullptr && std::memchr(buffer, 'e', n) == nullptr)
            m_out.append(".0");
        return true;
    }

    void writeString(const QString &s)
    {
        static const char hex[] = "0123456789abcdef";
        const QByteArray utf8 = s.toUtf8();
        m_out.append('"');
        const char *p = utf8.constData();
        const char *end = p + utf8.size();
        const char *run = p;
        for (; p != end; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            m_out.append(run, p - run);
            run = p + 1;
            switch (c) {
            case '"':
                m_out.append("\\\"");
                break;
            case '\\':
                m_out.append("\\\\");
                break;
            case '\n':
                m_out.append("\\n");
                break;
            case '\r':
                m_out.append("\\r");
                break;
            case '\t':
                m_out.append("\\t");
                break;
            case '\b':
                m_out.append("\\b");
                break;
            case '\f':
                m_out.append("\\f");
                break;
            default: {
                const char escape[] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 15] };
                m_out.append(escape, sizeof escape);
            }
            }
        }
        m_out.append(run, end - run);
        m_out.append('"');
    }
};

} // namespace

std::optional<AnyCodable> parse(QByteArrayView text, JsonError *error)
{
    return Reader(text).document(error);
}

std::optional<QByteArray> serialize(const AnyCodable &value, Format format, JsonError *error)
{
    Writer writer(format);
    if (!writer.write(value, 0)) {
        if (error)
            *error = writer.m_error;
        return std::nullopt;
    }
    return std::move(writer.m_out);
}

} // namespace vantrel::protocol::Json
