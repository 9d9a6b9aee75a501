#include "ConfigValues.h"

namespace vantrel::ConfigValues {

const protocol::AnyCodable *find(const Object &root, const QStringList &path)
{
    if (path.isEmpty())
        return nullptr;
    const Object *current = &root;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const auto it = current->find(path.at(i));
        if (it == current->end())
            return nullptr;
        if (i == path.size() - 1)
            return &it->second;
        if (!it->second.isObject())
            return nullptr;
        current = &it->second.asObject();
    }
    return nullptr;
}

std::optional<QString> string(const Object &root, const QStringList &path)
{
    const auto *v = find(root, path);
    if (v && v->isString())
        return v->asString();
    return std::nullopt;
}

std::optional<bool> boolean(const Object &root, const QStringList &path)
{
    const auto *v = find(root, path);
    if (v && v->isBool())
        return v->asBool();
    return std::nullopt;
}

std::optional<QString> trimmedNonEmpty(const Object &root, const QStringList &path)
{
    const auto s = string(root, path);
    if (!s)
        return std::nullopt;
    const QString t = s->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

} // namespace vantrel::ConfigValues
