#include "WizardHelpers.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vantrel::protocol {

namespace {

// The value as one of the JSON kinds, generic values converted where they have a JSON form;
// absent for generic values that have none.
std::optional<AnyCodable> jsonKind(const std::optional<AnyCodable> &value)
{
    if (!value)
        return std::nullopt;
    return value->jsonKindValue();
}

// Shortest text that reads back as the same double; whole values keep one decimal place.
// The same form as the JSON writer uses, so a value shows as it is written on the wire.
QString doubleText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    const size_t length = size_t(result.ptr - buffer);
    QString text = QString::fromLatin1(buffer, qsizetype(length));
    if (std::memchr(buffer, '.', length) == nullptr && std::memchr(buffer, 'e', length) == nullptr)
        text += QStringLiteral(".0");
    return text;
}

} // namespace

std::optional<WizardStep> decodeWizardStep(const std::optional<AnyCodable::Object> &step)
{
    if (!step)
        return std::nullopt;
    // Through JSON text, so that generic values inside the step count as what they write as.
    const auto text = Json::serialize(AnyCodable(*step));
    if (!text)
        return std::nullopt;
    return decodeJson<WizardStep>(*text);
}

QList<WizardOption> parseWizardOptions(const std::optional<QList<AnyCodable::Object>> &options)
{
    QList<WizardOption> result;
    if (!options)
        return result;
    result.reserve(options->size());
    for (const AnyCodable::Object &option : *options) {
        WizardOption parsed;
        if (const auto it = option.find(QStringLiteral("value")); it != option.end())
            parsed.value = it->second;
        if (const auto it = option.find(QStringLiteral("label")); it != option.end()) {
            if (const auto kind = it->second.jsonKindValue(); kind && kind->isString())
                parsed.label = kind->asString();
        }
        if (const auto it = option.find(QStringLiteral("hint")); it != option.end()) {
            if (const auto kind = it->second.jsonKindValue(); kind && kind->isString())
                parsed.hint = kind->asString();
        }
        result.append(std::move(parsed));
    }
    return result;
}

std::optional<QString> wizardStatusString(const std::optional<AnyCodable> &value)
{
    const auto kind = jsonKind(value);
    if (!kind || !kind->isString())
        return std::nullopt;
    return kind->asString().trimmed().toLower();
}

QString wizardStepType(const WizardStep &step)
{
    const auto kind = step.type.jsonKindValue();
    if (!kind || !kind->isString())
        return QString();
    return kind->asString();
}

QString anyCodableString(const std::optional<AnyCodable> &value)
{
    const auto kind = jsonKind(value);
    if (!kind)
        return QString();
    switch (kind->kind()) {
    case AnyCodable::Kind::String:
        return kind->asString();
    case AnyCodable::Kind::Integer:
        return QString::number(kind->asInteger());
    case AnyCodable::Kind::Double:
        return doubleText(kind->asDouble());
    case AnyCodable::Kind::Bool:
        return kind->asBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

bool anyCodableBool(const std::optional<AnyCodable> &value)
{
    const auto kind = jsonKind(value);
    if (!kind)
        return false;
    switch (kind->kind()) {
    case AnyCodable::Kind::Bool:
        return kind->asBool();
    case AnyCodable::Kind::Integer:
        return kind->asInteger() != 0;
    case AnyCodable::Kind::Double:
        return kind->asDouble() != 0;
    case AnyCodable::Kind::String: {
        const QString text = kind->asString().trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
    }
    default:
        return false;
    }
}

AnyCodable::Array anyCodableArray(const std::optional<AnyCodable> &value)
{
    if (!value)
        return {};
    return value->arrayValue().value_or(AnyCodable::Array());
}

bool anyCodableEqual(const std::optional<AnyCodable> &a, const std::optional<AnyCodable> &b)
{
    const auto left = jsonKind(a);
    const auto right = jsonKind(b);
    if (!left || !right)
        return false;
    using Kind = AnyCodable::Kind;
    const Kind l = left->kind();
    const Kind r = right->kind();
    if (l == r) {
        switch (l) {
        case Kind::String:
            return left->asString() == right->asString();
        case Kind::Integer:
            return left->asInteger() == right->asInteger();
        case Kind::Double:
            return left->asDouble() == right->asDouble();
        case Kind::Bool:
            return left->asBool() == right->asBool();
        default:
            return false; // nulls, arrays and objects never match
        }
    }
    const bool leftNumber = l == Kind::Integer || l == Kind::Double;
    const bool rightNumber = r == Kind::Integer || r == Kind::Double;
    if (l == Kind::String && rightNumber)
        return left->asString() == anyCodableString(right);
    if (r == Kind::String && leftNumber)
        return right->asString() == anyCodableString(left);
    return false;
}

} // namespace vantrel::protocol
