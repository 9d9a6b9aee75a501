// Temporary: the quadratic parser this rewrite replaced, as a reference over a generated corpus.
#include "VantrelChatUI/AssistantTextParser.h"

#include <QRandomGenerator>

#include <array>
#include <optional>

#include <gtest/gtest.h>

using namespace vantrel::chat;

namespace {
namespace reference {

enum class TagKind { think, final };

struct TagMatch
{
    TagKind kind;
    bool closing;
    qsizetype start;
    qsizetype end;
};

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

} // namespace reference

QString render(const QList<AssistantTextSegment> &segments)
{
    QStringList out;
    for (const auto &s : segments)
        out.append((s.kind == AssistantTextSegment::Kind::thinking ? QStringLiteral("T:") : QStringLiteral("R:")) + s.text);
    return out.join(QLatin1Char('|'));
}

} // namespace

TEST(AssistantTextParserOracle, MatchesReferenceOverGeneratedCorpus)
{
    const QStringList pieces = {
        QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("/"), QStringLiteral(" "), QStringLiteral("\n"),
        QStringLiteral("\t"), QStringLiteral("a"), QStringLiteral("x=\"y\""), QStringLiteral("think"),
        QStringLiteral("THINK"), QStringLiteral("tHiNk"), QStringLiteral("final"), QStringLiteral("FINAL"),
        QStringLiteral("thinking"), QStringLiteral("finally"), QStringLiteral("th\u00EFnk"), QStringLiteral("t\u0125ink"),
        QStringLiteral("f\u0130nal"), QStringLiteral("\uFB01nal"), QStringLiteral("thin\u212A"), QStringLiteral("\uFF0F"),
        QStringLiteral("\u00A0"), QStringLiteral("\u2003"), QStringLiteral("think\u0301"), QStringLiteral("\U0001F600"),
        QString(QChar(0xD83D)), QString(QChar(0xDE00)), QStringLiteral("<think>"), QStringLiteral("</think>"),
        QStringLiteral("<final>"), QStringLiteral("</final>"), QStringLiteral("<think/>"), QStringLiteral("</think/>"),
        QStringLiteral("<think "), QStringLiteral("</"), QStringLiteral("<final/ >"), QStringLiteral("<<"),
        QStringLiteral("\U0001D42D"), QStringLiteral("\u00E9"), QStringLiteral("plan"), QStringLiteral("answer"),
    };
    // Every code unit that folds onto a character of the tag texts, to stress the folding.
    QStringList lookalikes;
    for (char16_t unit = 0x80; unit < 0xFFFF; ++unit) {
        if (QStringLiteral("<>/thinkfal").contains(reference::fold(QChar(unit))))
            lookalikes.append(QString(QChar(unit)));
    }
    ASSERT_GT(lookalikes.size(), 50);
    QRandomGenerator random(20240501);
    for (int round = 0; round < 200000; ++round) {
        QString input;
        const int count = random.bounded(0, 16);
        for (int i = 0; i < count; ++i)
            input += random.bounded(4) == 0 ? lookalikes[random.bounded(qsizetype(0), lookalikes.size())]
                                            : pieces[random.bounded(qsizetype(0), pieces.size())];
        for (const bool includeThinking : {true, false}) {
            ASSERT_EQ(render(AssistantTextParser::segments(input, includeThinking)),
                      render(reference::segments(input, includeThinking)))
                << input.toStdString() << " includeThinking=" << includeThinking;
        }
    }
}
