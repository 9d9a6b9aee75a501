#include "VantrelKit/NodeCommands/CanvasCommands.h"

#include "VantrelProtocol/Json.h"

#include <QStringList>

#include <algorithm>

namespace vantrel {

namespace {

using protocol::AnyCodable;

bool isLineBreak(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Splits at every line break (CR LF counts once), keeping empty pieces.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    QString current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (isLineBreak(c.unicode())) {
            lines.append(current);
            current.clear();
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            continue;
        }
        current.append(c);
    }
    lines.append(current);
    return lines;
}

// Trims white space and line breaks, as the parser's lines are trimmed.
QString trimmedText(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c.isSpace() || isLineBreak(c.unicode()); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

const QStringList &supportedKeys()
{
    static const QStringList keys { QStringLiteral("beginRendering"), QStringLiteral("dataModelUpdate"),
        QStringLiteral("deleteSurface"), QStringLiteral("surfaceUpdate") };
    return keys;
}

bool allowedTagScalar(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.' || c == ':';
}

} // namespace

namespace VantrelCanvasA2UIJSONL {

QList<ParsedItem> parse(const QString &text)
{
    QList<ParsedItem> items;
    const QStringList lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = trimmedText(lines.at(i));
        if (line.isEmpty())
            continue;
        protocol::JsonError error;
        std::optional<AnyCodable> value = protocol::Json::parse(line.toUtf8(), &error);
        if (!value)
            throw VantrelA2UIError(QStringLiteral("JSON"), 0, error.message);
        items.append(ParsedItem { qint64(i + 1), std::move(*value) });
    }
    return items;
}

void validateV0_8(const QList<ParsedItem> &items)
{
    for (const ParsedItem &item : items) {
        const QString prefix = QStringLiteral("A2UI JSONL line %1").arg(item.lineNumber);
        if (!item.message.isObject())
            throw VantrelA2UIError(QStringLiteral("A2UI"), 1, prefix + QStringLiteral(": expected a JSON object"));
        const AnyCodable::Object &object = item.message.asObject();
        if (object.count(QStringLiteral("createSurface")))
            throw VantrelA2UIError(QStringLiteral("A2UI"), 2,
                prefix
                    + QStringLiteral(": looks like A2UI v0.9 (`createSurface`).\n"
                                     "Canvas currently supports A2UI v0.8 server\u2192client messages\n"
                                     "(`beginRendering`, `surfaceUpdate`, `dataModelUpdate`, `deleteSurface`)."));
        const auto supported = std::count_if(
            object.begin(), object.end(), [](const auto &entry) { return supportedKeys().contains(entry.first); });
        if (supported != 1) {
            // std::map orders its keys by code units; UTF-16 order differs from code-point
            // order only above the basic plane, which sorting by UCS-4 settles.
            QList<QString> found;
            for (const auto &entry : object)
                found.append(entry.first);
            std::sort(
                found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
            throw VantrelA2UIError(QStringLiteral("A2UI"), 3,
                prefix + QStringLiteral(": expected exactly one of ") + supportedKeys().join(QStringLiteral(", "))
                    + QStringLiteral("; found: ") + QStringList(found).join(QStringLiteral(", ")));
        }
    }
}

QList<AnyCodable> decodeMessagesFromJSONL(const QString &text)
{
    const QList<ParsedItem> items = parse(text);
    validateV0_8(items);
    QList<AnyCodable> messages;
    messages.reserve(items.size());
    for (const ParsedItem &item : items)
        messages.append(item.message);
    return messages;
}

QString encodeMessagesJSONArray(const QList<AnyCodable> &messages)
{
    const AnyCodable array(AnyCodable::Array(messages.begin(), messages.end()));
    protocol::JsonError error;
    const std::optional<QByteArray> json = protocol::Json::serialize(array, protocol::Json::Format::Compact, &error);
    if (!json)
        throw VantrelA2UIError(QStringLiteral("JSON"), 0, error.message);
    return QString::fromUtf8(*json);
}

} // namespace VantrelCanvasA2UIJSONL

namespace VantrelCanvasA2UIAction {

std::optional<QString> extractActionName(const AnyCodable::Object &userAction)
{
    for (const char *key : { "name", "action" }) {
        const auto it = userAction.find(QString::fromLatin1(key));
        if (it == userAction.end() || !it->second.isString())
            continue;
        const QString trimmed = trimmedText(it->second.asString());
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

QString sanitizeTagValue(const QString &value)
{
    QString trimmed = trimmedText(value);
    if (trimmed.isEmpty())
        return QStringLiteral("-");
    QString out;
    out.reserve(trimmed.size());
    for (const char32_t scalar : trimmed.toUcs4())
        out.append(allowedTagScalar(scalar) ? QChar(char16_t(scalar)) : QLatin1Char('_'));
    return out;
}

std::optional<QString> compactJSON(const std::optional<AnyCodable> &value)
{
    if (!value || !(value->isArray() || value->isObject()))
        return std::nullopt;
    const std::optional<QByteArray> json = protocol::Json::serialize(*value);
    if (!json)
        return std::nullopt;
    return QString::fromUtf8(*json);
}

QString formatAgentMessage(const AgentMessageContext &context)
{
    QStringList parts {
        QStringLiteral("CANVAS_A2UI"),
        QStringLiteral("action=") + sanitizeTagValue(context.actionName),
        QStringLiteral("session=") + sanitizeTagValue(context.session.key),
        QStringLiteral("surface=") + sanitizeTagValue(context.session.surfaceId),
        QStringLiteral("component=") + sanitizeTagValue(context.component.id),
        QStringLiteral("host=") + sanitizeTagValue(context.component.host),
        QStringLiteral("instance=") + sanitizeTagValue(context.component.instanceId),
    };
    if (context.contextJSON && !context.contextJSON->isEmpty())
        parts.last() += QStringLiteral(" ctx=") + *context.contextJSON;
    parts.append(QStringLiteral("default=update_canvas"));
    return parts.join(QLatin1Char(' '));
}

QString jsDispatchA2UIActionStatus(const QString &actionId, bool ok, const std::optional<QString> &error)
{
    AnyCodable::Object detail;
    detail.emplace(QStringLiteral("id"), AnyCodable(actionId));
    detail.emplace(QStringLiteral("ok"), AnyCodable(ok));
    detail.emplace(QStringLiteral("error"), AnyCodable(error.value_or(QString())));
    const QString json = QString::fromUtf8(protocol::Json::serialize(AnyCodable(std::move(detail))).value_or("{}"));
    return QStringLiteral("(() => {\n  const detail = ") + json
        + QStringLiteral(
            ";\n  window.dispatchEvent(new CustomEvent('vantrel:a2ui-action-status', { detail }));\n})();");
}

} // namespace VantrelCanvasA2UIAction

} // namespace vantrel
