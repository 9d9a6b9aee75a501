// Writing AnyCodable as JSON text (see Json.h).

#include "Json.h"

#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel::protocol::Json {

namespace {

class Writer
{
public:
    Writer(Format format)
        : m_pretty(format == Format::Pretty)
    {
        // A frame fits at once: the output is not grown a few bytes at a time.
        m_out.reserve(256);
    }

    bool write(const AnyCodable &value, int depth)
    {
        if (depth > maxDepth)
            return fail("nesting too deep");
        if (!value.isGeneric())
            return writeKind(value, depth);
        const auto normal = value.jsonKindValue();
        if (!normal)
            return fail("Unsupported type");
        return writeKind(*normal, depth);
    }

    QByteArray m_out;
    JsonError m_error;

private:
    bool m_pretty;

    // A value of one of the seven JSON kinds (generic values were converted by the caller).
    bool writeKind(const AnyCodable &value, int depth)
    {
        const AnyCodable *normal = &value;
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
            const auto object = normal->members();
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

    // ASCII text (nearly all that crosses the wire) is escaped straight from its UTF-16 units
    // into the output, sized once; other text goes through its UTF-8 form.
    bool writeAsciiString(const QString &s)
    {
        static const char hex[] = "0123456789abcdef";
        const char16_t *units = QStringView(s).utf16();
        const qsizetype n = s.size();
        qsizetype extra = 0;
        qsizetype i = 0;
#if defined(__SSE2__)
        // Printable ASCII without quotes or backslashes, eight units at a time.
        const __m128i high = _mm_set1_epi16(qint16(0xff80));
        const __m128i space = _mm_set1_epi16(0x20);
        const __m128i quote = _mm_set1_epi16('"');
        const __m128i slash = _mm_set1_epi16('\\');
        for (; n - i >= 8; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128());
            const __m128i escaped = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, slash)), _mm_cmplt_epi16(v, space));
            const __m128i plain = _mm_andnot_si128(escaped, ascii);
            if (_mm_movemask_epi8(plain) != 0xffff)
                break;
        }
#endif
        const qsizetype plainEnd = i;
        for (; i < n; ++i) {
            const char16_t c = units[i];
            if (c >= 0x80)
                return false;
            if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f')
                extra += 1;
            else if (c < 0x20)
                extra += 5;
        }
        const qsizetype at = m_out.size();
        m_out.resize(at + n + extra + 2);
        char *w = m_out.data() + at; // clazy:exclude=detaching-member (it writes)
        *w++ = '"';
        i = 0;
#if defined(__SSE2__)
        for (; plainEnd - i >= 8; i += 8, w += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(w), _mm_packus_epi16(v, v));
        }
#endif
        for (; i < n; ++i) {
            const char c = char(units[i]);
            switch (c) {
            case '"':
            case '\\':
                *w++ = '\\';
                *w++ = c;
                break;
            case '\n':
                *w++ = '\\';
                *w++ = 'n';
                break;
            case '\r':
                *w++ = '\\';
                *w++ = 'r';
                break;
            case '\t':
                *w++ = '\\';
                *w++ = 't';
                break;
            case '\b':
                *w++ = '\\';
                *w++ = 'b';
                break;
            case '\f':
                *w++ = '\\';
                *w++ = 'f';
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    const char escape[] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 15] };
                    std::memcpy(w, escape, sizeof escape);
                    w += sizeof escape;
                } else {
                    *w++ = c;
                }
            }
        }
        *w++ = '"';
        return true;
    }

    void writeString(const QString &s)
    {
        if (writeAsciiString(s))
            return;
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
