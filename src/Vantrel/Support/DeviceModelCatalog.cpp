#include "DeviceModelCatalog.h"

#include "VantrelProtocol/Json.h"

#include <QFile>

static void initDeviceModelResources()
{
    Q_INIT_RESOURCE(DeviceModels);
}

namespace vantrel::DeviceModelCatalog {

namespace {

constexpr qint64 maxTableBytes = 4 * 1024 * 1024;

std::optional<QString> symbolFor(const QString &modelIdentifier, const std::optional<QString> &friendlyName)
{
    if (modelIdentifier.isEmpty())
        return std::nullopt;
    const QString id = modelIdentifier.toLower();
    auto starts = [&](const char *prefix) { return id.startsWith(QLatin1String(prefix)); };
    if (starts("ipad"))
        return QStringLiteral("ipad");
    if (starts("iphone") || starts("ipod"))
        return QStringLiteral("iphone");
    if (starts("watch"))
        return QStringLiteral("applewatch");
    if (starts("appletv"))
        return QStringLiteral("appletv");
    if (starts("audio") || starts("homepod"))
        return QStringLiteral("speaker");
    if (starts("macbook"))
        return QStringLiteral("laptopcomputer");
    if (starts("macstudio"))
        return QStringLiteral("macstudio");
    if (starts("macmini"))
        return QStringLiteral("macmini");
    if (starts("imac") || starts("macpro"))
        return QStringLiteral("desktopcomputer");
    if (starts("mac")) {
        if (!friendlyName)
            return std::nullopt;
        const QString name = friendlyName->toLower();
        if (name.contains(QLatin1String("macbook")))
            return QStringLiteral("laptopcomputer");
        if (name.contains(QLatin1String("imac")))
            return QStringLiteral("desktopcomputer");
        if (name.contains(QLatin1String("mac mini")))
            return QStringLiteral("macmini");
        if (name.contains(QLatin1String("mac studio")))
            return QStringLiteral("macstudio");
        if (name.contains(QLatin1String("mac pro")))
            return QStringLiteral("desktopcomputer");
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> fallbackSymbol(const QString &family)
{
    if (family.isEmpty())
        return std::nullopt;
    const QString f = family.toLower();
    if (f == QLatin1String("ipad"))
        return QStringLiteral("ipad");
    if (f == QLatin1String("iphone"))
        return QStringLiteral("iphone");
    if (f == QLatin1String("mac"))
        return QStringLiteral("laptopcomputer");
    if (f == QLatin1String("android"))
        return QStringLiteral("android");
    return QStringLiteral("cpu");
}

} // namespace

Table loadMapping(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxTableBytes)
        return {};
    const auto parsed = protocol::Json::parse(file.readAll());
    if (!parsed || !parsed->isObject())
        return {};
    Table table;
    for (const auto &[id, value] : parsed->asObject()) {
        QString name;
        if (value.isString()) {
            name = value.asString().trimmed();
        } else if (value.isArray()) {
            QStringList parts;
            for (const auto &element : value.asArray()) {
                if (!element.isString())
                    return {}; // "Expected string or string array": the whole file is unusable
                const QString part = element.asString().trimmed();
                if (!part.isEmpty())
                    parts << part;
            }
            name = parts.join(QStringLiteral(" / "));
        } else {
            return {};
        }
        if (!name.isEmpty())
            table.insert(id, name);
    }
    return table;
}

Table loadTable(const QStringList &files)
{
    Table table;
    for (const auto &file : files) {
        const Table mapping = loadMapping(file);
        for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
            if (!table.contains(it.key()))
                table.insert(it.key(), it.value());
        }
    }
    return table;
}

const Table &modelIdentifierToName()
{
    static const Table table = [] {
        initDeviceModelResources();
        return loadTable({ QStringLiteral(":/DeviceModels/ios-device-identifiers.json"),
            QStringLiteral(":/DeviceModels/mac-device-identifiers.json") });
    }();
    return table;
}

std::optional<QString> symbol(const std::optional<QString> &deviceFamily, const std::optional<QString> &modelIdentifier,
    const std::optional<QString> &friendlyName)
{
    const QString family = deviceFamily.value_or(QString()).trimmed();
    const QString id = modelIdentifier.value_or(QString()).trimmed();
    if (auto s = symbolFor(id, friendlyName))
        return s;
    return fallbackSymbol(family);
}

std::optional<DevicePresentation> presentation(
    const std::optional<QString> &deviceFamily, const std::optional<QString> &modelIdentifier, const Table &table)
{
    const QString family = deviceFamily.value_or(QString()).trimmed();
    const QString id = modelIdentifier.value_or(QString()).trimmed();
    if (!id.isEmpty()) {
        const QString name = table.value(id);
        if (!name.isEmpty())
            return DevicePresentation { name, symbol(family, id, name) };
    }
    const auto sym = symbol(family, id, std::nullopt);
    if (!family.isEmpty() && !id.isEmpty())
        return DevicePresentation { family + QStringLiteral(" (") + id + QLatin1Char(')'), sym };
    if (!family.isEmpty())
        return DevicePresentation { family, sym };
    if (!id.isEmpty())
        return DevicePresentation { id, sym };
    return std::nullopt;
}

std::optional<DevicePresentation> presentation(
    const std::optional<QString> &deviceFamily, const std::optional<QString> &modelIdentifier)
{
    return presentation(deviceFamily, modelIdentifier, modelIdentifierToName());
}

} // namespace vantrel::DeviceModelCatalog
