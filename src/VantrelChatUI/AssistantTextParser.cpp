#include "AssistantTextParser.h"

#include <QStringList>

#include <optional>

namespace vantrel::chat::AssistantTextParser {

namespace {

enum class TagKind { think, final };

struct TagMatch
{
    TagKind kind;
    bool closing;
    qsizetype end; // just past the tag's name
};

// Case- and diacritic-insensitive view of one character.
QChar fold(QChar c)
{
    if (c.unicode() < 0x80) // no decomposition; skips building one for the common case
        return c.toCaseFolded();
    const QString decomposed = c.decomposition();
    const QChar base = decomposed.isEmpty() ? c : decomposed.front();
    return base.toCaseFolded();
}

bool matchesAt(const QString &input, qsizetype at, QLatin1StringView name)
{
    if (at + name.size() > input.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (fold(input[at + i]) != QChar(name[i]))
            return false;
    }
    return true;
}

// The tag whose "<" is at `at`, if any. At most one of the four tag texts can start at one
// position, so the first position that matches is the next tag.
std::optional<TagMatch> tagAt(const QString &input, qsizetype at)
{
    qsizetype nameStart = at + 1;
    const bool closing = nameStart < input.size() && fold(input[nameStart]) == QLatin1Char('/');
    if (closing)
        ++nameStart;
    TagKind kind;
    if (matchesAt(input, nameStart, QLatin1StringView("think")))
        kind = TagKind::think;
    else if (matchesAt(input, nameStart, QLatin1StringView("final")))
        kind = TagKind::final;
    else
        return std::nullopt;
    const qsizetype end = nameStart + 5;
    if (end == input.size())
        return TagMatch { kind, closing, end };
    const QChar next = input[end];
    if (next == QLatin1Char('>') || next.isSpace() || (!closing && next == QLatin1Char('/')))
        return TagMatch { kind, closing, end };
    return std::nullopt;
}

void append(QList<AssistantTextSegment> &out, AssistantTextSegment::Kind kind, QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    AssistantTextSegment segment;
    segment.kind = kind;
    segment.text = trimmed.toString();
    out.append(std::move(segment));
}

} // namespace

// One forward pass: the scan for the next "<" resumes where the previous tag ended, so each
// character is looked at a bounded number of times, whatever the markup (replies stream in
// and are parsed again on every update).
QList<AssistantTextSegment> segments(const QString &text, bool includeThinking)
{
    using Kind = AssistantTextSegment::Kind;
    QList<AssistantTextSegment> out;
    const QStringView view(text);
    if (view.trimmed().isEmpty())
        return out;
    const auto add = [&](Kind kind, QStringView part) {
        if (kind == Kind::response || includeThinking)
            append(out, kind, part);
    };
    Kind current = Kind::response;
    qsizetype cursor = 0;
    qsizetype at = text.indexOf(QLatin1Char('<'));
    while (at >= 0) {
        const auto tag = tagAt(text, at);
        if (!tag) {
            at = text.indexOf(QLatin1Char('<'), at + 1);
            continue;
        }
        add(current, view.mid(cursor, at - cursor));
        const qsizetype close = text.indexOf(QLatin1Char('>'), tag->end);
        if (close < 0) {
            cursor = text.size();
            break;
        }
        cursor = close + 1;
        qsizetype back = close - 1;
        while (back >= tag->end && text[back].isSpace())
            --back;
        const bool selfClosing = back >= tag->end && text[back] == QLatin1Char('/');
        if (!selfClosing)
            current = (tag->kind == TagKind::think && !tag->closing) ? Kind::thinking : Kind::response;
        at = text.indexOf(QLatin1Char('<'), cursor);
    }
    add(current, view.mid(cursor));
    return out;
}

QString responseText(const QString &text)
{
    bool tagged = false;
    for (qsizetype at = text.indexOf(QLatin1Char('<')); at >= 0 && !tagged; at = text.indexOf(QLatin1Char('<'), at + 1))
        tagged = tagAt(text, at).has_value();
    if (!tagged)
        return text;
    QStringList parts;
    for (const AssistantTextSegment &segment : segments(text, false))
        parts << segment.text;
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace vantrel::chat::AssistantTextParser
