#include "Vantrel/Gateway/DefaultsReader.h"

#include "Vantrel/Platform/UserDefaults.h"

namespace vantrel {

std::optional<QString> DefaultsReader::string(const QString &key) const
{
    const auto v = value(key);
    if (!v || v->typeId() != QMetaType::QString)
        return std::nullopt;
    return v->toString();
}

std::optional<bool> DefaultsReader::boolean(const QString &key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::Bool)
        return v->toBool();
    if (v->typeId() == QMetaType::QString) {
        if (v->toString() == QLatin1String("true"))
            return true;
        if (v->toString() == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<qint64> DefaultsReader::integer(const QString &key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    switch (v->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return v->toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = v->toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QVariant> MapDefaultsReader::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

std::optional<QVariant> UserDefaultsReader::value(const QString &key) const
{
    const auto stored = m_store ? m_store->object(key) : std::nullopt;
    if (!stored)
        return std::nullopt;
    return stored->foundationValue();
}

} // namespace vantrel
