#include "TalkDirectiveParser.h"

#include "VantrelKit/Text/NonEmptyText.h"
#include "VantrelProtocol/Json.h"

#include <QSet>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace vantrel::TalkDirectiveParser {

namespace {

using protocol::AnyCodable;

const QSet<QString> &knownNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char *name : { "voice", "voice_id", "voiceid", "model", "model_id", "modelid", "speed", "rate",
                 "wpm", "stability", "similarity", "similarity_boost", "similarityboost", "style", "speaker_boost",
                 "speakerboost", "no_speaker_boost", "nospeakerboost", "seed", "normalize", "apply_text_normalization",
                 "lang", "language_code", "language", "output_format", "format", "latency", "latency_tier",
                 "latencytier", "once" })
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return names;
}

std::optional<QString> textRule(const AnyCodable &value)
{
    if (!value.isString())
        return std::nullopt;
    return nonEmpty(value.asString());
}

std::optional<bool> booleanRule(const AnyCodable &value)
{
    if (value.isBool())
        return value.asBool();
    if (!value.isString())
        return std::nullopt;
    const QString text = value.asString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("no") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<double> numberRule(const AnyCodable &value)
{
    if (value.isDouble())
        return value.asDouble();
    if (value.isInteger())
        return double(value.asInteger());
    if (!value.isString())
        return std::nullopt;
    const QByteArray text = value.asString().toUtf8();
    // strtod would skip leading blanks; the literal must be the whole text.
    if (text.isEmpty() || QByteArrayView(" \t\n\v\f\r").contains(text.front()))
        return std::nullopt;
    // C's literal (a sign, hexadecimal included), read with the C locale's point: plain
    // strtod follows the user's LC_NUMERIC, where "1.2" stops at the point in most languages.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double number = strtod_l(text.constData(), &end, cLocale);
    // The whole text must be the literal; a speech setting of inf or nan is no setting.
    if (end != text.constData() + text.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<qint64> integerRule(const AnyCodable &value)
{
    if (value.isInteger())
        return value.asInteger();
    if (value.isDouble()) {
        const double truncated = std::trunc(value.asDouble());
        if (!std::isfinite(truncated) || truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(truncated);
    }
    if (!value.isString())
        return std::nullopt;
    const QString text = value.asString();
    qsizetype start = (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (start >= text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// The first key of the list whose value the rule accepts.
template<typename Rule>
auto firstUsable(const AnyCodable &object, std::initializer_list<const char *> keys, Rule rule)
    -> decltype(rule(object))
{
    for (const char *key : keys) {
        if (const AnyCodable *value = object.find(QString::fromLatin1(key))) {
            if (auto result = rule(*value))
                return result;
        }
    }
    return std::nullopt;
}

bool hasAnyField(const TalkDirective &d)
{
    return d.voiceId || d.modelId || d.speed || d.rateWPM || d.stability || d.similarity || d.style || d.speakerBoost
        || d.seed || d.normalize || d.language || d.outputFormat || d.latencyTier || d.once;
}

} // namespace

TalkDirectiveParseResult parse(const QString &text)
{
    const TalkDirectiveParseResult unchanged { std::nullopt, text, {} };

    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = normalized.split(QLatin1Char('\n'), Qt::KeepEmptyParts);

    qsizetype first = 0;
    while (first < lines.size() && lines.at(first).trimmed().isEmpty())
        ++first;
    if (first >= lines.size())
        return unchanged;
    lines.remove(0, first);

    const QString head = lines.first().trimmed();
    if (!head.startsWith(QLatin1Char('{')) || !head.endsWith(QLatin1Char('}')))
        return unchanged;
    const auto object = protocol::Json::parse(head.toUtf8());
    if (!object || !object->isObject())
        return unchanged;

    TalkDirective d;
    d.speakerBoost = firstUsable(*object, { "speaker_boost", "speakerBoost" }, booleanRule);
    if (!d.speakerBoost) {
        if (const auto negated = firstUsable(*object, { "no_speaker_boost", "noSpeakerBoost" }, booleanRule))
            d.speakerBoost = !*negated;
    }
    d.voiceId = firstUsable(*object, { "voice", "voice_id", "voiceId" }, textRule);
    d.modelId = firstUsable(*object, { "model", "model_id", "modelId" }, textRule);
    d.speed = firstUsable(*object, { "speed" }, numberRule);
    d.rateWPM = firstUsable(*object, { "rate", "wpm" }, integerRule);
    d.stability = firstUsable(*object, { "stability" }, numberRule);
    d.similarity = firstUsable(*object, { "similarity", "similarity_boost", "similarityBoost" }, numberRule);
    d.style = firstUsable(*object, { "style" }, numberRule);
    d.seed = firstUsable(*object, { "seed" }, integerRule);
    d.normalize = firstUsable(*object, { "normalize", "apply_text_normalization" }, textRule);
    d.language = firstUsable(*object, { "lang", "language_code", "language" }, textRule);
    d.outputFormat = firstUsable(*object, { "output_format", "format" }, textRule);
    d.latencyTier = firstUsable(*object, { "latency", "latency_tier", "latencyTier" }, integerRule);
    d.once = firstUsable(*object, { "once" }, booleanRule);
    if (!hasAnyField(d))
        return unchanged;

    QStringList unknown;
    for (const auto &[key, value] : object->asObject()) {
        if (!knownNames().contains(key.toLower()))
            unknown.append(key);
    }
    unknown.sort();

    lines.removeFirst();
    if (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    return { std::move(d), lines.join(QLatin1Char('\n')), unknown };
}

} // namespace vantrel::TalkDirectiveParser
