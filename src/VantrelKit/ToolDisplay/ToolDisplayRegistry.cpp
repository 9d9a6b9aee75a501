#include "ToolDisplayRegistry.h"

#include "VantrelKitResources.h"

#include "VantrelKit/Text/GraphemeText.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace vantrel::ToolDisplayRegistry {

using protocol::AnyCodable;

namespace {

constexpr int maxDetailLength = 160;
const QString puzzleEmoji = QStringLiteral("\U0001F9E9");

// Plain values (from a caller's QVariant) are read like their JSON counterparts.
AnyCodable jsonView(const AnyCodable &value)
{
    if (value.isGeneric())
        return value.jsonKindValue().value_or(AnyCodable());
    return value;
}

std::optional<AnyCodable> member(const AnyCodable &value, const QString &key)
{
    const AnyCodable view = jsonView(value);
    if (!view.isObject())
        return std::nullopt;
    if (const AnyCodable *found = view.find(key))
        return *found;
    return std::nullopt;
}

std::optional<AnyCodable> valueAtPath(const std::optional<AnyCodable> &args, const QString &path)
{
    if (!args)
        return std::nullopt;
    std::optional<AnyCodable> current = *args;
    for (const QString &segment : path.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        current = member(*current, segment);
        if (!current)
            return std::nullopt;
    }
    return current;
}

std::optional<QString> textAt(const std::optional<AnyCodable> &args, const QString &path)
{
    const auto value = valueAtPath(args, path);
    if (!value)
        return std::nullopt;
    const AnyCodable view = jsonView(*value);
    return view.isString() ? std::optional<QString>(view.asString()) : std::nullopt;
}

std::optional<double> numberAt(const std::optional<AnyCodable> &args, const QString &path)
{
    const auto value = valueAtPath(args, path);
    if (!value)
        return std::nullopt;
    const AnyCodable view = jsonView(*value);
    if (view.isInteger())
        return double(view.asInteger());
    if (view.isDouble())
        return view.asDouble();
    return std::nullopt;
}

QString renderDouble(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<QString> renderText(const QString &raw)
{
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    QString line;
    for (const QString &candidate : trimmed.split(lineBreak, Qt::SkipEmptyParts)) {
        if (!candidate.trimmed().isEmpty()) {
            line = candidate;
            break;
        }
    }
    if (GraphemeText::count(line) <= maxDetailLength)
        return line;
    return GraphemeText::prefix(line, maxDetailLength - 3) + QStringLiteral("\u2026");
}

std::optional<QString> readDetail(const std::optional<AnyCodable> &args)
{
    const auto path = textAt(args, QStringLiteral("path"));
    if (!path)
        return std::nullopt;
    const auto offset = numberAt(args, QStringLiteral("offset"));
    const auto limit = numberAt(args, QStringLiteral("limit"));
    if (offset && limit) {
        const double from = std::trunc(*offset);
        const double to = std::trunc(*offset + *limit);
        constexpr double bound = 9223372036854775808.0;
        if (std::isfinite(from) && std::isfinite(to) && from >= -bound && from < bound && to >= -bound && to < bound)
            return *path + QLatin1Char(':') + QString::number(qint64(from)) + QLatin1Char('-')
                + QString::number(qint64(to));
    }
    return path;
}

QString capitalized(const QString &piece)
{
    const qsizetype firstLength = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
    return piece.left(firstLength).toUpper() + piece.mid(firstLength).toLower();
}

const ToolDisplaySpec *findSpec(const ToolDisplayConfig &config, const QString &key)
{
    if (!config.tools)
        return nullptr;
    const auto found = config.tools->find(key);
    return found == config.tools->end() ? nullptr : &found->second;
}

QList<QString> keys(std::initializer_list<const char *> names)
{
    QList<QString> out;
    for (const char *name : names)
        out << QString::fromLatin1(name);
    return out;
}

ToolDisplayConfig loadConfig()
{
    QFile file(VantrelKitResources::path(QStringLiteral("tool-display.json")));
    if (file.open(QIODevice::ReadOnly)) {
        if (auto decoded = decodeConfig(file.readAll()))
            return std::move(*decoded);
    }
    return builtInConfig();
}

} // namespace

std::optional<ToolDisplayConfig> decodeConfig(const QByteArray &json)
{
    return protocol::decodeJson<ToolDisplayConfig>(json);
}

ToolDisplayConfig builtInConfig()
{
    ToolDisplayConfig config;
    config.version = 1;
    ToolDisplaySpec fallback;
    fallback.emoji = puzzleEmoji;
    fallback.detailKeys = keys({ "command", "path", "url", "targetUrl", "targetId", "ref", "element", "node", "nodeId",
        "id", "requestId", "to", "channelId", "guildId", "userId", "name", "query", "pattern", "messageId" });
    config.fallback = fallback;
    auto tool = [](const char *emoji, const char *title, QList<QString> detailKeys) {
        ToolDisplaySpec spec;
        spec.emoji = QString::fromUtf8(emoji);
        spec.title = QString::fromUtf8(title);
        spec.detailKeys = std::move(detailKeys);
        return spec;
    };
    config.tools = std::map<QString, ToolDisplaySpec> {
        { QStringLiteral("bash"), tool("\U0001F6E0\uFE0F", "Bash", keys({ "command" })) },
        { QStringLiteral("read"), tool("\U0001F4D6", "Read", keys({ "path" })) },
        { QStringLiteral("write"), tool("\u270D\uFE0F", "Write", keys({ "path" })) },
        { QStringLiteral("edit"), tool("\U0001F4DD", "Edit", keys({ "path" })) },
        { QStringLiteral("attach"), tool("\U0001F4CE", "Attach", keys({ "path", "url", "fileName" })) },
        { QStringLiteral("process"), tool("\U0001F9F0", "Process", keys({ "sessionId" })) },
    };
    return config;
}

const ToolDisplayConfig &config()
{
    static const ToolDisplayConfig loaded = loadConfig();
    return loaded;
}

std::optional<QString> renderValue(const AnyCodable &raw)
{
    const AnyCodable value = jsonView(raw);
    switch (value.kind()) {
    case AnyCodable::Kind::String:
        return renderText(value.asString());
    case AnyCodable::Kind::Integer:
        return QString::number(value.asInteger());
    case AnyCodable::Kind::Double:
        return renderDouble(value.asDouble());
    case AnyCodable::Kind::Bool:
        return value.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case AnyCodable::Kind::Array: {
        QStringList rendered;
        for (const AnyCodable &element : value.asArray()) {
            if (auto text = renderValue(element))
                rendered << *text;
        }
        if (rendered.isEmpty())
            return std::nullopt;
        QString joined = rendered.mid(0, 3).join(QStringLiteral(", "));
        if (rendered.size() > 3)
            joined += QStringLiteral("\u2026");
        return joined;
    }
    case AnyCodable::Kind::Object: {
        if (const AnyCodable *name = value.find(QStringLiteral("name"))) {
            if (auto text = renderValue(*name))
                return text;
        }
        if (const AnyCodable *id = value.find(QStringLiteral("id")))
            return renderValue(*id);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString titleFromName(const QString &name)
{
    QString text = name;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    qsizetype start = 0;
    qsizetype end = text.size();
    auto horizontal = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && horizontal(text.at(start)))
        ++start;
    while (end > start && horizontal(text.at(end - 1)))
        --end;
    text = text.mid(start, end - start);
    if (text.isEmpty())
        return QStringLiteral("Tool");
    QStringList pieces;
    for (const QString &piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (GraphemeText::count(piece) <= 2 && piece == piece.toUpper())
            pieces << piece;
        else
            pieces << capitalized(piece);
    }
    return pieces.join(QLatin1Char(' '));
}

ToolDisplaySummary resolve(
    const std::optional<QString> &name, const std::optional<AnyCodable> &args, const std::optional<QString> &meta)
{
    return resolve(config(), name, args, meta);
}

ToolDisplaySummary resolve(const ToolDisplayConfig &config, const std::optional<QString> &name,
    const std::optional<AnyCodable> &args, const std::optional<QString> &meta)
{
    ToolDisplaySummary summary;
    summary.name = name ? name->trimmed() : QStringLiteral("tool");
    const QString key = summary.name.toLower();
    const ToolDisplaySpec *spec = findSpec(config, key);
    const ToolDisplaySpec *fallback = config.fallback ? &*config.fallback : nullptr;

    summary.emoji = spec && spec->emoji ? *spec->emoji : fallback && fallback->emoji ? *fallback->emoji : puzzleEmoji;
    summary.title = spec && spec->title ? *spec->title : titleFromName(summary.name);
    summary.label = spec && spec->label ? *spec->label : summary.name;

    const ToolDisplayActionSpec *action = nullptr;
    if (const auto actionText = textAt(args, QStringLiteral("action"))) {
        const QString trimmed = actionText->trimmed();
        QString source = trimmed;
        if (spec && spec->actions) {
            if (const auto found = spec->actions->find(trimmed); found != spec->actions->end()) {
                action = &found->second;
                if (action->label)
                    source = *action->label;
            }
        }
        const QString verb = source.trimmed().replace(QLatin1Char('_'), QLatin1Char(' '));
        if (!verb.isEmpty())
            summary.verb = verb;
    }

    if (key == QLatin1String("read"))
        summary.detail = readDetail(args);
    else if (key == QLatin1String("write") || key == QLatin1String("edit") || key == QLatin1String("attach"))
        summary.detail = textAt(args, QStringLiteral("path"));

    if (!summary.detail) {
        const QList<QString> *detailKeys = nullptr;
        if (action && action->detailKeys)
            detailKeys = &*action->detailKeys;
        else if (spec && spec->detailKeys)
            detailKeys = &*spec->detailKeys;
        else if (fallback && fallback->detailKeys)
            detailKeys = &*fallback->detailKeys;
        if (detailKeys) {
            for (const QString &path : *detailKeys) {
                if (const auto value = valueAtPath(args, path)) {
                    if (auto text = renderValue(*value)) {
                        summary.detail = std::move(text);
                        break;
                    }
                }
            }
        }
        if (!summary.detail && meta)
            summary.detail = meta;
    }

    // The home folder shortens to "~"; a home of "/" would turn every separator into "~".
    const QString home = qEnvironmentVariable("HOME");
    if (summary.detail && !home.isEmpty() && home != QLatin1String("/"))
        summary.detail->replace(home, QStringLiteral("~"));
    return summary;
}

} // namespace vantrel::ToolDisplayRegistry
