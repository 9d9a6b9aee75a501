#include "AssistantTextParser.h"

#include <array>

namespace vantrel::chat::AssistantTextParser {

namespace {

enum class TagKind { think, final };

struct TagMatch
{
    TagKind kind;
    bool closing;
    qsizetype start;
    qsizetype end; // just past the tag's name
};

// Case- and diacritic-insensitive view of one character.
QChar fold(QChar c)
{
    const QString decomposed = c.decomposition();
    const QChar base = decomposed.isEmpty() ? c : decomposed.front();
    return base.toCaseFolded();
}

bool matchesAt(const QString &input, qsizetype at, QLatin1StringView needle)
{
    if (at + needle.size() > input.size())
        return false;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (fold(input[at + i]) != QChar(needle[i]))
            return false;
    }
    return true;
}

std::optional<TagMatch> findTag(const QString &input, TagKind kind, bool closing, qsizetype from)
{
    const QLatin1StringView needle = kind == TagKind::think ? (closing ? QLatin1StringView("</think")
                                                                        : QLatin1StringView("<think"))
                                                             : (closing ? QLatin1StringView("</final")
                                                                        : QLatin1StringView("<final"));
    for (qsizetype at = input.indexOf(QLatin1Char('<'), from); at >= 0 && at < input.size();
         at = input.indexOf(QLatin1Char('<'), at + 1)) {
        if (!matchesAt(input, at, needle))
            continue;
        const qsizetype end = at + needle.size();
        if (end == input.size())
            return TagMatch{kind, closing, at, end};
        const QChar next = input[end];
        if (next == QLatin1Char('>') || next.isSpace() || (!closing && next == QLatin1Char('/')))
            return TagMatch{kind, closing, at, end};
    }
    return std::nullopt;
}

std::optional<TagMatch> nextTag(const QString &input, qsizetype from)
{
    std::optional<TagMatch> best;
    const std::array<std::pair<TagKind, bool>, 4> order = {
        {{TagKind::think, false}, {TagKind::think, true}, {TagKind::final, false}, {TagKind::final, true}}};
    for (const auto &[kind, closing] : order) {
        const auto found = findTag(input, kind, closing, from);
        if (found && (!best || found->start < best->start))
            best = found;
    }
    return best;
}

void append(QList<AssistantTextSegment> &out, AssistantTextSegment::Kind kind, QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    if (trimmed.isEmpty())
        return;
    AssistantTextSegment segment;
    segment.kind = kind;
    segment.text = trimmed;
    out.append(std::move(segment));
}

} // namespace

QList<AssistantTextSegment> segments(const QString &text, bool includeThinking)
{
    using Kind = AssistantTextSegment::Kind;
    QList<AssistantTextSegment> out;
    if (text.trimmed().isEmpty())
        return out;
    auto tag = text.contains(QLatin1Char('<')) ? nextTag(text, 0) : std::nullopt;
    if (!tag) {
        append(out, Kind::response, text);
        return out;
    }
    Kind current = Kind::response;
    qsizetype cursor = 0;
    while (tag) {
        append(out, current, QStringView(text).mid(cursor, tag->start - cursor));
        const qsizetype close = text.indexOf(QLatin1Char('>'), tag->end);
        if (close < 0) {
            cursor = text.size();
            break;
        }
        cursor = close + 1;
        qsizetype back = close - 1;
        while (back >= 0 && text[back].isSpace())
            --back;
        const bool selfClosing = back >= 0 && text[back] == QLatin1Char('/');
        if (!selfClosing)
            current = (tag->kind == TagKind::think && !tag->closing) ? Kind::thinking : Kind::response;
        tag = nextTag(text, cursor);
    }
    append(out, current, QStringView(text).mid(cursor));
    if (!includeThinking)
        out.removeIf([](const AssistantTextSegment &s) { return s.kind != Kind::response; });
    return out;
}

} // namespace vantrel::chat::AssistantTextParser
