// Reading JSON text into AnyCodable (see Json.h).

#include "Json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel::protocol::Json {

namespace {

// The reader's working buffers. Each thread keeps its own between documents, so that reading
// a small frame allocates only the values it makes.
struct ReaderBuffers
{
    std::vector<AnyCodable::Array> elements; // per depth: the elements of the open array
    std::vector<std::vector<AnyCodable::Member>> members; // per depth: the members of the open object
    std::vector<char16_t> scratch; // the text of a string with escapes, as it is decoded
    bool busy = false;

    // Empties them after a document (a failed one leaves values behind) and lets go of what
    // an unusually large one made them hold.
    void release()
    {
        constexpr size_t kept = 4096;
        for (auto &level : elements) {
            level.clear();
            if (level.capacity() > kept)
                level = {};
        }
        for (auto &level : members) {
            level.clear();
            if (level.capacity() > kept)
                level = {};
        }
        if (scratch.capacity() > kept * 16)
            scratch = {};
        busy = false;
    }
};

class Reader
{
public:
    Reader(QByteArrayView text, ReaderBuffers &buffers)
        : m_begin(text.data())
        , m_p(text.data())
        , m_end(text.data() + text.size())
        , m_elements(buffers.elements)
        , m_members(buffers.members)
        , m_scratch(buffers.scratch)
    {
    }

    std::optional<AnyCodable> document(JsonError *error)
    {
        skipSpace();
        std::optional<AnyCodable> value(std::in_place);
        if (!parseValue(*value, 0)) {
            value.reset();
        } else {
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
    std::vector<AnyCodable::Array> &m_elements;
    std::vector<std::vector<AnyCodable::Member>> &m_members;
    std::vector<char16_t> &m_scratch;

    // Records the first failure; false, for the reading functions to return.
    bool fail(const char *message)
    {
        if (m_error.message.isEmpty()) {
            m_error.message = QString::fromUtf8(message);
            m_error.offset = m_p - m_begin;
        }
        return false;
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

    // Each reading function reads one value into `out` (where it lives in the end, so that
    // nothing is moved on the way up) and returns false when the text fails.
    bool parseValue(AnyCodable &out, int depth)
    {
        if (m_p == m_end)
            return fail("unexpected end of input");
        switch (*m_p) {
        case '{':
            return parseObject(out, depth);
        case '[':
            return parseArray(out, depth);
        case '"': {
            QString text;
            if (!parseString(text))
                return false;
            out = AnyCodable(std::move(text));
            return true;
        }
        case 't':
            if (!consumeLiteral("true"))
                return fail("invalid literal");
            out = AnyCodable(true);
            return true;
        case 'f':
            if (!consumeLiteral("false"))
                return fail("invalid literal");
            out = AnyCodable(false);
            return true;
        case 'n':
            if (!consumeLiteral("null"))
                return fail("invalid literal");
            out = AnyCodable();
            return true;
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))
                return parseNumber(out);
            return fail("unexpected character");
        }
    }

    bool parseObject(AnyCodable &out, int depth)
    {
        if (depth >= maxDepth)
            return fail("nesting too deep");
        ++m_p; // '{'
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            out = AnyCodable::fromSortedMembers({});
            return true;
        }
        // Members gather in a buffer kept for this depth, as array elements do; the object is
        // made once they are all read.
        if (m_members.size() <= size_t(depth))
            m_members.resize(size_t(depth) + 1);
        const size_t first = m_members[size_t(depth)].size();
        bool sorted = true; // strictly ascending so far (as this writer writes them)
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                return fail("expected a string key");
            QString key;
            if (!parseString(key))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return fail("expected ':'");
            ++m_p;
            skipSpace();
            {
                auto &members = m_members[size_t(depth)];
                if (sorted && members.size() > first && !keyLess(members.back().first, key))
                    sorted = false;
                members.emplace_back(std::move(key), AnyCodable());
            }
            // Deeper values use the buffers of deeper levels: this member stays where it is
            // (the buffer of this level may move as a whole, its elements do not).
            if (!parseValue(m_members[size_t(depth)].back().second, depth + 1))
                return false;
            skipSpace();
            if (m_p == m_end)
                return fail("unexpected end of input in object");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == '}') {
                ++m_p;
                out = takeObject(depth, first, sorted);
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    // Keys in the order of AnyCodable::Object: UTF-16 code units compared as numbers.
    static bool keyLess(QStringView a, QStringView b)
    {
        return std::u16string_view(a.utf16(), size_t(a.size())) < std::u16string_view(b.utf16(), size_t(b.size()));
    }

    AnyCodable takeObject(int depth, size_t first, bool sorted)
    {
        auto &items = m_members[size_t(depth)];
        const auto begin = items.begin() + qsizetype(first);
        auto end = items.end();
        if (!sorted) {
            // A repeated key keeps its last value, as most readers do.
            std::stable_sort(begin, end,
                [](const AnyCodable::Member &a, const AnyCodable::Member &b) { return keyLess(a.first, b.first); });
            auto kept = begin;
            for (auto it = begin; it != end; ++it) {
                const auto next = std::next(it);
                if (next != end && next->first == it->first)
                    continue; // a later one of the same key follows
                if (kept != it)
                    *kept = std::move(*it);
                ++kept;
            }
            end = kept;
        }
        AnyCodable object
            = AnyCodable::fromSortedMembers(std::span<AnyCodable::Member>(items.data() + first, size_t(end - begin)));
        items.resize(first);
        return object;
    }

    bool parseArray(AnyCodable &out, int depth)
    {
        if (depth >= maxDepth)
            return fail("nesting too deep");
        ++m_p; // '['
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            out = AnyCodable(AnyCodable::Array());
            return true;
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
            m_elements[size_t(depth)].emplace_back();
            if (!parseValue(m_elements[size_t(depth)].back(), depth + 1))
                return false;
            skipSpace();
            if (m_p == m_end)
                return fail("unexpected end of input in array");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == ']') {
                ++m_p;
                out = AnyCodable(take());
                return true;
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
    // character or the end of the text. `ascii` tells whether every byte of the run was below
    // 0x80. Sixteen bytes at a time where the processor has SSE2, else eight.
    const char *plainRunEnd(const char *p, bool *ascii) const
    {
        unsigned high = 0;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i slash = _mm_set1_epi8('\\');
        const __m128i control = _mm_set1_epi8(0x1f);
        while (m_end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // A byte is a control character when the larger of it and 0x1f is 0x1f.
            const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
            const unsigned stops = unsigned(_mm_movemask_epi8(stop));
            const unsigned highs = unsigned(_mm_movemask_epi8(v));
            if (stops != 0) {
                const unsigned before = (stops & -stops) - 1; // the bytes ahead of the first stop
                high |= highs & before;
                *ascii = high == 0;
                return p + std::countr_zero(stops);
            }
            high |= highs;
            p += 16;
        }
#else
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
            high |= unsigned((w & highs) != 0);
            p += 8;
        }
#endif
        while (p != m_end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            high |= c & 0x80;
            ++p;
        }
        *ascii = high == 0;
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
        // A hash of the size and up to three overlapping words: the compare below decides.
        quint64 a = 0;
        quint64 b = 0;
        quint64 c = 0;
        if (size >= 8) {
            std::memcpy(&a, begin, 8);
            std::memcpy(&b, begin + size - 8, 8);
            if (size > 16)
                std::memcpy(&c, begin + 8, 8);
        } else {
            std::memcpy(&a, begin, size_t(size));
        }
        const quint64 mixed
            = (a * 0x9e3779b97f4a7c15ULL) ^ (b * 0xc2b2ae3d27d4eb4fULL) ^ (c * 0x165667b19e3779f9ULL) ^ quint64(size);
        const quint32 hash = quint32(mixed >> 32) ^ quint32(mixed >> 13);
        CachedString &slot = cache[(hash ^ (hash >> 15)) & 511];
        if (slot.size != size || std::memcmp(slot.bytes, begin, size_t(size)) != 0) {
            slot.text = QString::fromUtf8(begin, size);
            slot.size = quint8(size);
            std::memcpy(slot.bytes, begin, size_t(size));
        }
        return slot.text;
    }

    // Room the string buffer keeps past the text: whole blocks of sixteen units are stored even
    // where fewer are wanted, so short runs between escapes need no byte-at-a-time loop.
    static constexpr qsizetype slack = 16;

    // ASCII bytes as UTF-16 units.
    char16_t *widen(char16_t *out, const char *begin, const char *end) const
    {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (begin < end && m_end - begin >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
            const qsizetype n = std::min<qsizetype>(16, end - begin);
            begin += n;
            out += n;
        }
#endif
        while (begin < end)
            *out++ = char16_t(static_cast<unsigned char>(*begin++));
        return out;
    }

    // UTF-8 as UTF-16 units, written where `out` points (room for one unit per byte is
    // enough), exactly as QString::fromUtf8 converts it: well-formed sequences are converted
    // here, and from the first ill-formed one on the rest of the run goes through Qt, so that
    // its replacement characters are Qt's own. Runs end next to ASCII bytes, where converting
    // piecewise gives what converting the whole text at once would. Qt drops a byte order mark
    // at the very start of what it converts; `chunkStart` says the run begins where the
    // previous reader handed Qt a fresh piece of text (the string's start, after a \u escape),
    // so that such a mark is dropped there and kept elsewhere, as before.
    char16_t *convertUtf8(char16_t *out, const char *begin, const char *end, bool chunkStart) const
    {
        const auto *p = reinterpret_cast<const unsigned char *>(begin);
        const auto *const stop = reinterpret_cast<const unsigned char *>(end);
        if (chunkStart && stop - p >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
            p += 3;
        const auto tail = [](unsigned char c) { return (c & 0xc0) == 0x80; };
        while (p != stop) {
            const unsigned char c = *p;
            if (c < 0x80) {
#if defined(__SSE2__)
                // ASCII between the multi-byte characters: up to sixteen at a time.
                if (m_end - reinterpret_cast<const char *>(p) >= 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                    const __m128i zero = _mm_setzero_si128();
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
                    const unsigned high = unsigned(_mm_movemask_epi8(v));
                    const qsizetype n = std::min<qsizetype>(high ? std::countr_zero(high) : 16, stop - p);
                    p += n;
                    out += n;
                    continue;
                }
#endif
                *out++ = c;
                ++p;
                continue;
            }
            const qsizetype left = stop - p;
            if (c >= 0xc2 && c <= 0xdf && left >= 2 && tail(p[1])) {
                *out++ = char16_t(((c & 0x1f) << 6) | (p[1] & 0x3f));
                p += 2;
                continue;
            }
            if (c >= 0xe0 && c <= 0xef && left >= 3 && tail(p[1]) && tail(p[2])) {
                const char32_t u = ((c & 0x0f) << 12) | ((p[1] & 0x3f) << 6) | (p[2] & 0x3f);
                // Not overlong, not a surrogate.
                if (u >= 0x800 && (u < 0xd800 || u > 0xdfff)) {
                    *out++ = char16_t(u);
                    p += 3;
                    continue;
                }
            }
            if (c >= 0xf0 && c <= 0xf4 && left >= 4 && tail(p[1]) && tail(p[2]) && tail(p[3])) {
                const char32_t u = ((c & 0x07) << 18) | ((p[1] & 0x3f) << 12) | ((p[2] & 0x3f) << 6) | (p[3] & 0x3f);
                if (u >= 0x10000 && u <= 0x10ffff) {
                    *out++ = QChar::highSurrogate(u);
                    *out++ = QChar::lowSurrogate(u);
                    p += 4;
                    continue;
                }
            }
            // Ill-formed: from here on through Qt. It starts after a whole character (never at
            // a byte order mark), where Qt's decoder starts afresh as it would have continued.
            const QString rest = QString::fromUtf8(reinterpret_cast<const char *>(p), stop - p);
            std::memcpy(out, rest.utf16(), size_t(rest.size()) * sizeof(char16_t));
            return out + rest.size();
        }
        return out;
    }

    char16_t *appendRun(char16_t *out, const char *begin, const char *end, bool ascii, bool chunkStart) const
    {
        return ascii ? widen(out, begin, end) : convertUtf8(out, begin, end, chunkStart);
    }

    // Room in the scratch buffer for `units` more units (and the slack) from `w` on; where it
    // grows, `w` moves with it.
    char16_t *reserveScratch(char16_t *w, qsizetype units)
    {
        const qsizetype used = w - m_scratch.data();
        const qsizetype needed = used + units + slack;
        if (needed > qsizetype(m_scratch.size()))
            m_scratch.resize(size_t(std::max<qsizetype>(needed, qsizetype(m_scratch.size()) * 2)));
        return m_scratch.data() + used;
    }

    // Reads the plain text of a string with escapes up to its next quote, backslash or control
    // character (or the end of the text) into the scratch buffer at `w`. ASCII is found and
    // converted sixteen bytes at a time in one go; a run with other characters is taken whole
    // (see convertUtf8). `chunkStart` as for convertUtf8.
    char16_t *readRun(char16_t *w, bool chunkStart)
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i slash = _mm_set1_epi8('\\');
        const __m128i control = _mm_set1_epi8(0x1f);
        const __m128i zero = _mm_setzero_si128();
        while (m_end - m_p >= 16) {
            w = reserveScratch(w, 16 + 1);
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_p));
            const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
            const unsigned stops = unsigned(_mm_movemask_epi8(stop));
            const unsigned n = stops ? unsigned(std::countr_zero(stops)) : 16;
            const unsigned ahead = n == 16 ? 0xffffu : (1u << n) - 1;
            if (unsigned(_mm_movemask_epi8(v)) & ahead)
                break; // not ASCII: the whole run below
            _mm_storeu_si128(reinterpret_cast<__m128i *>(w), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(w + 8), _mm_unpackhi_epi8(v, zero));
            w += n;
            m_p += n;
            if (stops)
                return w;
            chunkStart = false;
        }
#endif
        const char *run = m_p;
        bool ascii = true;
        m_p = plainRunEnd(m_p, &ascii);
        w = reserveScratch(w, m_p - run + 1);
        return appendRun(w, run, m_p, ascii, chunkStart);
    }

    bool parseString(QString &out)
    {
        ++m_p; // opening quote
        const char *start = m_p;
        bool ascii = true;
        m_p = plainRunEnd(m_p, &ascii);
        if (m_p == m_end)
            return fail("unterminated string");
        if (*m_p == '"') {
            out = plainString(start, m_p - start);
            ++m_p;
            return true;
        }
        if (static_cast<unsigned char>(*m_p) < 0x20)
            return fail("control character in string");
        // Escapes: the text is decoded into a scratch buffer that every string of the document
        // shares, then copied once into a string of its exact size. No character takes more
        // UTF-16 units than it took bytes, nor an escape more than its two.
        char16_t *w = reserveScratch(m_scratch.data(), m_p - start + 1);
        w = appendRun(w, start, m_p, ascii, true);
        bool afterUnicodeEscape = false;
        const auto finish = [&] {
            out = QString(reinterpret_cast<const QChar *>(m_scratch.data()), w - m_scratch.data());
            return true;
        };
        while (m_p != m_end) {
            w = readRun(w, afterUnicodeEscape);
            afterUnicodeEscape = false;
            if (m_p == m_end)
                break;
            const char c = *m_p;
            if (c == '"') {
                ++m_p;
                return finish();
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
            case '\\':
            case '/':
                *w++ = char16_t(e);
                continue;
            case 'b':
                *w++ = u'\b';
                continue;
            case 'f':
                *w++ = u'\f';
                continue;
            case 'n':
                *w++ = u'\n';
                continue;
            case 'r':
                *w++ = u'\r';
                continue;
            case 't':
                *w++ = u'\t';
                continue;
            case 'u':
                // The unit as it stands: a lone surrogate stays one.
                if (!parseHex4(&unit))
                    return fail("invalid \\u escape");
                *w++ = unit;
                afterUnicodeEscape = true;
                continue;
            default:
                return fail("invalid escape");
            }
        }
        return fail("unterminated string");
    }

    bool parseNumber(AnyCodable &out)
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
            if (r.ec == std::errc() && r.ptr == m_p) {
                out = AnyCodable(integer);
                return true;
            }
        }
        double d = 0;
        const auto r = std::from_chars(start, m_p, d);
        if (r.ec != std::errc() || r.ptr != m_p || !std::isfinite(d)) {
            m_p = start;
            return fail("Unsupported type");
        }
        out = AnyCodable(d);
        return true;
    }
};

} // namespace

std::optional<AnyCodable> parse(QByteArrayView text, JsonError *error)
{
    thread_local ReaderBuffers buffers;
    if (buffers.busy) {
        // A document read while another is being read on this thread: buffers of its own.
        ReaderBuffers own;
        return Reader(text, own).document(error);
    }
    buffers.busy = true;
    const struct Release
    {
        ReaderBuffers &buffers;
        ~Release() { buffers.release(); }
    } release { buffers };
    return Reader(text, buffers).document(error);
}

} // namespace vantrel::protocol::Json
