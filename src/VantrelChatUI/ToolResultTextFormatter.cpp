#include "ToolResultTextFormatter.h"

#include "VantrelKit/Text/GraphemeText.h"
#include "VantrelProtocol/Json.h"

#include <QStringList>

namespace vantrel::chat::ToolResultTextFormatter {

using protocol::AnyCodable;

namespace {

const AnyCodable *member(const AnyCodable::Object &object, const char *key)
{
    const auto it = object.find(QString::fromUtf8(key));
    return it == object.end() ? nullptr : &it->second;
}

std::optional<QString> text(const AnyCodable::Object &object, const char *key)
{
    const AnyCodable *value = member(object, key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

// The first key whose value is a non-empty text after trimming.
std::optional<QString> firstText(const AnyCodable::Object &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (auto value = text(object, key)) {
            const QString trimmed = value->trimmed();
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }
    return std::nullopt;
}

// A boolean, or a number equal to 0 or 1.
std::optional<bool> flag(const AnyCodable::Object &object, const char *key)
{
    const AnyCodable *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (value->isBool())
        return value->asBool();
    if (value->isInteger() && (value->asInteger() == 0 || value->asInteger() == 1))
        return value->asInteger() == 1;
    if (value->isDouble() && (value->asDouble() == 0.0 || value->asDouble() == 1.0))
        return value->asDouble() == 1.0;
    return std::nullopt;
}

const AnyCodable::Array *list(const AnyCodable::Object &object, const char *key)
{
    const AnyCodable *value = member(object, key);
    return value && value->isArray() ? &value->asArray() : nullptr;
}

QString plural(qsizetype count, const char *noun)
{
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(noun)
        + (count == 1 ? QString() : QStringLiteral("s"));
}

QString nodeLine(const AnyCodable::Object &node)
{
    const QString name = firstText(node, { "displayName", "name", "nodeId" }).value_or(QStringLiteral("Node"));
    QStringList details;
    if (auto connected = flag(node, "connected"))
        details.append(*connected ? QStringLiteral("connected") : QStringLiteral("offline"));
    if (auto platform = firstText(node, { "platform" }))
        details.append(*platform);
    if (auto version = firstText(node, { "osVersion", "appVersion", "version" }))
        details.append(*version);
    if (auto pairing = pairingDetail(node))
        details.append(*pairing);
    QString line = QStringLiteral("\u2022 ") + name;
    if (!details.isEmpty())
        line += QStringLiteral(" - ") + details.join(QStringLiteral(", "));
    return line;
}

} // namespace

QString sanitizeError(const QString &input)
{
    QString result = input.trimmed();
    if (result.contains(QStringLiteral("agent=")) && result.contains(QStringLiteral("action="))) {
        const qsizetype colon = result.indexOf(QStringLiteral(": "));
        if (colon >= 0)
            result = result.mid(colon + 2).trimmed();
    }
    const QStringList pieces = result.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        result = pieces.first().trimmed();
    if (GraphemeText::count(result) > 220)
        result = GraphemeText::prefix(result, 217) + QStringLiteral("...");
    return result;
}

std::optional<QString> pairingDetail(const AnyCodable::Object &node)
{
    const QString required = QStringLiteral("pairing required");
    if (auto paired = flag(node, "paired"); paired && !*paired)
        return required;
    for (const char *key : { "status", "state", "deviceStatus" }) {
        if (auto value = text(node, key); value && value->toLower().contains(required))
            return required;
    }
    return std::nullopt;
}

std::optional<QString> renderNodesSummary(const AnyCodable::Object &object)
{
    const AnyCodable::Array *nodes = list(object, "nodes");
    bool nodesAreObjects = nodes != nullptr;
    if (nodes) {
        for (const AnyCodable &node : *nodes)
            nodesAreObjects = nodesAreObjects && node.isObject();
    }
    if (nodesAreObjects) {
        if (nodes->empty())
            return QStringLiteral("No nodes found.");
        QStringList lines;
        lines.append(plural(qsizetype(nodes->size()), "node") + QStringLiteral(" found."));
        const size_t shown = std::min<size_t>(3, nodes->size());
        for (size_t i = 0; i < shown; ++i)
            lines.append(nodeLine((*nodes)[i].asObject()));
        if (nodes->size() > 3)
            lines.append(QStringLiteral("... +%1 more").arg(nodes->size() - 3));
        return lines.join(QLatin1Char('\n'));
    }
    const AnyCodable::Array *pending = list(object, "pending");
    const AnyCodable::Array *paired = list(object, "paired");
    if (pending && paired)
        return QStringLiteral("Pairing requests: %1 pending, %2 paired.").arg(pending->size()).arg(paired->size());
    if (pending) {
        if (pending->empty())
            return QStringLiteral("No pending pairing requests.");
        return plural(qsizetype(pending->size()), "pending pairing request") + QLatin1Char('.');
    }
    return std::nullopt;
}

QString renderDictionary(const AnyCodable::Object &object, const std::optional<QString> &toolName)
{
    std::optional<QString> status = text(object, "status");
    if (status)
        status = status->trimmed();
    const std::optional<QString> error = firstText(object, { "error", "reason" });
    const std::optional<QString> message = firstText(object, { "message", "result", "detail" });

    if (status && status->toLower() == QStringLiteral("error")) {
        if (error)
            return QStringLiteral("Error: ") + sanitizeError(*error);
        if (message)
            return QStringLiteral("Error: ") + sanitizeError(*message);
        return QStringLiteral("Error");
    }
    if (error)
        return QStringLiteral("Error: ") + sanitizeError(*error);
    if (flag(object, "ok") == std::optional<bool>(true))
        return QStringLiteral("Done");
    if (toolName == std::optional<QString>(QStringLiteral("nodes"))) {
        if (auto summary = renderNodesSummary(object))
            return *summary;
    }
    if (message)
        return *message;
    if (status && !status->isEmpty())
        return QStringLiteral("Status: ") + *status;
    return QString();
}

QString renderJSON(const AnyCodable &value, const std::optional<QString> &toolName)
{
    if (value.isObject())
        return renderDictionary(value.asObject(), toolName);
    if (value.isArray()) {
        const size_t count = value.asArray().size();
        if (count == 0)
            return QStringLiteral("No items.");
        return plural(qsizetype(count), "item") + QLatin1Char('.');
    }
    return QString();
}

QString format(const QString &input, const std::optional<QString> &toolName)
{
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        return QString();
    if (!trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QLatin1Char('[')))
        return trimmed;
    const auto parsed = protocol::Json::parse(trimmed.toUtf8());
    if (!parsed || !(parsed->isObject() || parsed->isArray()))
        return trimmed;
    std::optional<QString> normalizedName;
    if (toolName)
        normalizedName = toolName->trimmed().toLower();
    return renderJSON(*parsed, normalizedName);
}

} // namespace vantrel::chat::ToolResultTextFormatter
