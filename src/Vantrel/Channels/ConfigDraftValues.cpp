#include "Vantrel/Channels/ConfigDraftValues.h"

#include "VantrelProtocol/Json.h"

#include <span>

namespace vantrel::configdraft {

using protocol::AnyCodable;

std::optional<AnyCodable> valueAtPath(const AnyCodable &start, const ConfigPath &path)
{
    const AnyCodable *current = &start;
    for (const ConfigPathSegment &segment : path) {
        if (segment.isIndex()) {
            if (!current->isArray() || segment.indexValue() < 0
                || segment.indexValue() >= qint64(current->asArray().size()))
                return std::nullopt;
            current = &current->asArray()[size_t(segment.indexValue())];
        } else {
            current = current->find(segment.keyName());
            if (!current)
                return std::nullopt;
        }
    }
    return *current;
}

namespace {

using Segments = std::span<const ConfigPathSegment>;

std::optional<AnyCodable> written(const AnyCodable *current, Segments path, const std::optional<AnyCodable> &value)
{
    const ConfigPathSegment &segment = path.front();
    const Segments rest = path.subspan(1);
    if (segment.isKey()) {
        AnyCodable::Object object;
        if (current && current->isObject())
            object = current->asObject();
        else if (!value)
            return std::nullopt; // nothing to remove through a missing or other container
        if (rest.empty()) {
            if (value)
                object.insert_or_assign(segment.keyName(), *value);
            else if (object.erase(segment.keyName()) == 0)
                return std::nullopt;
            return AnyCodable(std::move(object));
        }
        const auto it = object.find(segment.keyName());
        auto child = written(it == object.end() ? nullptr : &it->second, rest, value);
        if (!child)
            return std::nullopt;
        object.insert_or_assign(segment.keyName(), std::move(*child));
        return AnyCodable(std::move(object));
    }

    const qint64 index = segment.indexValue();
    if (index < 0)
        return std::nullopt;
    AnyCodable::Array array;
    if (current && current->isArray())
        array = current->asArray();
    else if (!value)
        return std::nullopt;
    if (index >= qint64(array.size())) {
        if (!value || index - qint64(array.size()) > maxListPadding)
            return std::nullopt;
        array.resize(size_t(index) + 1); // padded with nulls
    }
    const auto position = array.begin() + qsizetype(index);
    if (rest.empty()) {
        if (value)
            *position = *value;
        else
            array.erase(position);
        return AnyCodable(std::move(array));
    }
    auto child = written(&*position, rest, value);
    if (!child)
        return std::nullopt;
    *position = std::move(*child);
    return AnyCodable(std::move(array));
}

} // namespace

std::optional<AnyCodable> writtenValue(
    const AnyCodable &start, const ConfigPath &path, const std::optional<AnyCodable> &value)
{
    if (path.isEmpty())
        return std::nullopt;
    return written(&start, Segments(path.constData(), size_t(path.size())), value);
}

AnyCodable cloneConfigValue(const AnyCodable &value)
{
    if (!value.isObject() && !value.isArray())
        return value;
    const auto text = protocol::Json::serialize(value);
    if (!text)
        return value;
    return protocol::Json::parse(*text).value_or(value);
}

std::optional<QString> seamColorHex(const AnyCodable::Object &config)
{
    const auto ui = config.find(QStringLiteral("ui"));
    if (ui == config.end() || !ui->second.isObject())
        return std::nullopt;
    const AnyCodable *color = ui->second.find(QStringLiteral("seamColor"));
    if (!color || !color->isString())
        return std::nullopt;
    const QString trimmed = color->asString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace vantrel::configdraft
