#include "Vantrel/ChatPanel/PanelChatLogic.h"

#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelChatUI/AssistantTextParser.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

namespace vantrel::PanelChatLogic {

using chat::VantrelChatMessage;
using chat::VantrelChatMessageContent;

bool isUserMessage(const VantrelChatMessage &message)
{
    return message.role == QLatin1String("user");
}

QString joinedText(const VantrelChatMessage &message)
{
    QString joined;
    for (const VantrelChatMessageContent &part : message.content) {
        if (part.text)
            joined += *part.text;
    }
    return joined;
}

bool isRawErrorText(const QString &joined)
{
    const QString trimmed = joined.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) && trimmed.contains(QLatin1String("\"error\"")))
        return true;
    static const QRegularExpression bracketCode(QStringLiteral("^\\[[A-Z_]+\\]"));
    return trimmed.startsWith(QLatin1Char('[')) && bracketCode.match(trimmed).hasMatch();
}

bool isJSONError(const VantrelChatMessage &message)
{
    return !isUserMessage(message) && isRawErrorText(joinedText(message));
}

QString displayText(const VantrelChatMessage &message)
{
    const QString joined = joinedText(message);
    if (joined.isEmpty())
        return isUserMessage(message) ? QString() : QStringLiteral("\u2026");
    if (isUserMessage(message))
        return joined;
    if (isJSONError(message))
        return errorReplacement;
    // Thinking stays hidden here as in the main chat; a reply of thinking alone shows nothing.
    return chat::AssistantTextParser::responseText(joined);
}

bool isTypingIndicator(const VantrelChatMessage &message)
{
    return joinedText(message).isEmpty() && !isUserMessage(message);
}

QList<VantrelChatMessageContent> imageContents(const VantrelChatMessage &message)
{
    QList<VantrelChatMessageContent> images;
    for (const VantrelChatMessageContent &part : message.content) {
        if (!part.type)
            continue;
        if (*part.type == QLatin1String("image")
            || part.mimeType.value_or(QString()).startsWith(QLatin1String("image/")))
            images.append(part);
    }
    return images;
}

std::optional<QByteArray> imageData(const VantrelChatMessageContent &part)
{
    if (!part.content || !part.content->isString())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        part.content->asString().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

QString timeLabel(double timestampMs, const QLocale &locale, const QTimeZone &zone)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(timestampMs), zone);
    // Without a language setting the time reads as in English rather than with seconds.
    const QLocale shown = locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
    return shown.toString(when.time(), QLocale::ShortFormat);
}

// ---- reply formatting ----

QList<TextPart> splitCodeBlocks(const QString &text)
{
    QList<TextPart> parts;
    QString gathered;
    std::optional<QString> language;
    bool inCode = false;
    const auto trimmedNewlines = [](const QString &s) {
        qsizetype start = 0;
        qsizetype end = s.size();
        while (start < end && s.at(start) == QLatin1Char('\n'))
            ++start;
        while (end > start && s.at(end - 1) == QLatin1Char('\n'))
            --end;
        return s.mid(start, end - start);
    };
    const auto trimmedBlanks = [](QStringView s) {
        qsizetype start = 0;
        qsizetype end = s.size();
        while (start < end && (s.at(start) == QLatin1Char(' ') || s.at(start) == QLatin1Char('\t')))
            ++start;
        while (end > start && (s.at(end - 1) == QLatin1Char(' ') || s.at(end - 1) == QLatin1Char('\t')))
            --end;
        return s.mid(start, end - start).toString();
    };
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.startsWith(fenceMarker)) {
            if (!inCode) {
                if (!gathered.isEmpty())
                    parts.append(TextPart { trimmedNewlines(gathered), false, std::nullopt });
                gathered.clear();
                const QString rest = trimmedBlanks(line.mid(3));
                language = rest.isEmpty() ? std::nullopt : std::optional<QString>(rest);
                inCode = true;
            } else {
                parts.append(TextPart { trimmedNewlines(gathered), true, language });
                gathered.clear();
                language.reset();
                inCode = false;
            }
            continue;
        }
        if (gathered.isEmpty()) {
            gathered = line.toString();
        } else {
            gathered += QLatin1Char('\n');
            gathered += line;
        }
    }
    if (!gathered.isEmpty())
        parts.append(TextPart { trimmedNewlines(gathered), inCode, inCode ? language : std::nullopt });
    return parts;
}

QString rewriteHeadings(const QString &text)
{
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s+"), QRegularExpression::MultilineOption);
    static const QRegularExpression boldLine(QStringLiteral("^(\\*\\*.+)$"), QRegularExpression::MultilineOption);
    QString rewritten = text;
    rewritten.replace(heading, QStringLiteral("**"));
    rewritten.replace(boldLine, QStringLiteral("\\1**"));
    return rewritten;
}

bool isAllowedLinkTarget(const QString &target)
{
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

namespace {

void appendEscaped(QString &out, QChar c)
{
    switch (c.unicode()) {
    case '<':
        out += QLatin1String("&lt;");
        break;
    case '>':
        out += QLatin1String("&gt;");
        break;
    case '&':
        out += QLatin1String("&amp;");
        break;
    case '"':
        out += QLatin1String("&quot;");
        break;
    default:
        out += c;
    }
}

void appendEscaped(QString &out, QStringView s)
{
    for (const QChar c : s)
        appendEscaped(out, c);
}

bool isAsciiSymbolOrPunct(QChar c)
{
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

class InlineRenderer
{
public:
    explicit InlineRenderer(QString linkColor)
        : m_linkColor(std::move(linkColor))
    {
    }

    void render(QStringView s, QString &out, int depth) const
    {
        const qsizetype n = s.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('\\') && i + 1 < n && isAsciiSymbolOrPunct(s.at(i + 1))) {
                appendEscaped(out, s.at(i + 1));
                i += 2;
                continue;
            }
            if (c == QLatin1Char('`')) {
                i = code(s, i, out);
                continue;
            }
            if ((c == QLatin1Char('*') || c == QLatin1Char('_')) && depth < 8) {
                if (const qsizetype next = emphasis(s, i, out, depth); next > i) {
                    i = next;
                    continue;
                }
            }
            if (c == QLatin1Char('[') && depth < 8) {
                if (const qsizetype next = link(s, i, out, depth); next > i) {
                    i = next;
                    continue;
                }
            }
            appendEscaped(out, c);
            ++i;
        }
    }

private:
    static qsizetype runLength(QStringView s, qsizetype at, QChar c)
    {
        qsizetype k = 0;
        while (at + k < s.size() && s.at(at + k) == c)
            ++k;
        return k;
    }

    // The end of the paragraph that starts before `from`: emphasis never crosses a blank line.
    static qsizetype paragraphEnd(QStringView s, qsizetype from)
    {
        const qsizetype blank = s.indexOf(u"\n\n", from);
        return blank < 0 ? s.size() : blank;
    }

    static qsizetype code(QStringView s, qsizetype at, QString &out)
    {
        const qsizetype k = runLength(s, at, QLatin1Char('`'));
        qsizetype search = at + k;
        while (true) {
            const qsizetype close = s.indexOf(QLatin1Char('`'), search);
            if (close < 0)
                break;
            const qsizetype closeRun = runLength(s, close, QLatin1Char('`'));
            if (closeRun == k) {
                out += QLatin1String("<code>");
                appendEscaped(out, s.mid(at + k, close - at - k));
                out += QLatin1String("</code>");
                return close + k;
            }
            search = close + closeRun;
        }
        appendEscaped(out, s.mid(at, k));
        return at + k;
    }

    qsizetype emphasis(QStringView s, qsizetype at, QString &out, int depth) const
    {
        const QChar c = s.at(at);
        const qsizetype run = runLength(s, at, c);
        const bool underscore = c == QLatin1Char('_');
        if (underscore && at > 0 && s.at(at - 1).isLetterOrNumber())
            return at;
        const qsizetype end = paragraphEnd(s, at);
        for (const qsizetype width : { qsizetype(2), qsizetype(1) }) {
            if (run < width)
                continue;
            const qsizetype open = at + width;
            if (open >= end || s.at(open).isSpace())
                continue;
            qsizetype search = open;
            while (search < end) {
                const qsizetype close = s.indexOf(c, search);
                if (close < 0 || close >= end)
                    break;
                const qsizetype closeRun = runLength(s, close, c);
                const bool fits = close > open && !s.at(close - 1).isSpace() && closeRun >= width
                    && (width == 2 || closeRun == 1 || closeRun == 3)
                    && !(underscore && close + closeRun < s.size() && s.at(close + closeRun).isLetterOrNumber());
                if (fits) {
                    out += width == 2 ? QLatin1String("<b>") : QLatin1String("<i>");
                    render(s.mid(open, close - open), out, depth + 1);
                    out += width == 2 ? QLatin1String("</b>") : QLatin1String("</i>");
                    return close + width;
                }
                search = close + closeRun;
            }
        }
        return at;
    }

    qsizetype link(QStringView s, qsizetype at, QString &out, int depth) const
    {
        const qsizetype end = paragraphEnd(s, at);
        const qsizetype close = s.indexOf(QLatin1Char(']'), at + 1);
        if (close < 0 || close + 1 >= end || s.at(close + 1) != QLatin1Char('('))
            return at;
        const qsizetype targetEnd = s.indexOf(QLatin1Char(')'), close + 2);
        if (targetEnd < 0 || targetEnd > end)
            return at;
        QString target = s.mid(close + 2, targetEnd - close - 2).trimmed().toString();
        if (target.startsWith(QLatin1Char('<')) && target.endsWith(QLatin1Char('>')))
            target = target.mid(1, target.size() - 2);
        if (target.contains(QLatin1Char(' ')) || !isAllowedLinkTarget(target))
            return at;
        out += QLatin1String("<a href=\"");
        appendEscaped(out, QUrl(target, QUrl::StrictMode).toString(QUrl::FullyEncoded));
        out += QLatin1Char('"');
        if (!m_linkColor.isEmpty())
            out += QLatin1String(" style=\"color:") + m_linkColor + QLatin1Char('"');
        out += QLatin1Char('>');
        render(s.mid(at + 1, close - at - 1), out, depth + 1);
        out += QLatin1String("</a>");
        return targetEnd + 1;
    }

    QString m_linkColor;
};

} // namespace

QString inlineMarkdownHtml(const QString &text, const QString &linkColor)
{
    QString out;
    out.reserve(text.size() + text.size() / 4 + 64);
    out += QLatin1String("<div style=\"white-space:pre-wrap\">");
    InlineRenderer(linkColor).render(rewriteHeadings(text), out, 0);
    out += QLatin1String("</div>");
    return out;
}

ContentKind contentKind(const QString &displayText)
{
    if (displayText.contains(fenceMarker))
        return ContentKind::codeBlocks;
    if (displayText.contains(QLatin1Char('[')) && displayText.contains(QLatin1String("](")))
        return ContentKind::linkedText;
    return ContentKind::plainText;
}

// ---- row actions ----

std::optional<QString> regenerateText(const QList<VantrelChatMessage> &messages, const QUuid &messageId)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages.at(i).id == messageId) {
            index = i;
            break;
        }
    }
    for (qsizetype i = index - 1; i >= 0; --i) {
        const VantrelChatMessage &candidate = messages.at(i);
        if (!isUserMessage(candidate))
            continue;
        for (const VantrelChatMessageContent &part : candidate.content) {
            if (!part.text)
                continue;
            if (!part.text->isEmpty())
                return *part.text;
            break;
        }
    }
    return std::nullopt;
}

std::optional<QString> retryText(const VantrelChatMessage &message)
{
    if (!isUserMessage(message) || message.content.isEmpty() || !message.content.first().text)
        return std::nullopt;
    return *message.content.first().text;
}

QString editText(const VantrelChatMessage &message)
{
    return joinedText(message);
}

std::optional<QString> savedEditText(const QString &editText)
{
    const QString trimmed = editText.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// ---- the panel ----

QString newChatSessionKey(qint64 nowMs)
{
    return QStringLiteral("chat-") + QString::number(nowMs);
}

QRect centeredPanelFrame(const std::optional<QRect> &availableArea)
{
    if (!availableArea || availableArea->isEmpty())
        return QRect(QPoint(0, 0), panelSize);
    // Smaller where the free area is (a laptop at 125 % has 595 points below its panel): the
    // panel stays clear of the panels' strips.
    const QSize size = panelSize.boundedTo(availableArea->size());
    const int midX = availableArea->x() + availableArea->width() / 2;
    const int midY = availableArea->y() + availableArea->height() / 2;
    return QRect(QPoint(midX - size.width() / 2, midY - size.height() / 2), size);
}

std::optional<QString> persistedThinkingLevel(const UserDefaults &defaults)
{
    return chat::VantrelChatViewModel::normalizedThinkingLevel(defaults.string(thinkingLevelDefaultsKey));
}

void persistThinkingLevel(UserDefaults &defaults, const QString &level)
{
    defaults.setString(thinkingLevelDefaultsKey, level);
}

} // namespace vantrel::PanelChatLogic
