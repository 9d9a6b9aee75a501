#include "Vantrel/Usage/IntegrationConnectionStatus.h"

#include <QSet>
#include <QStringList>

#include <optional>

namespace vantrel {

namespace {

using protocol::AnyCodable;

const QSet<QString> &emailTools()
{
    static const QSet<QString> tools { QStringLiteral("search_email"), QStringLiteral("send_email") };
    return tools;
}
const QSet<QString> &calendarTools()
{
    static const QSet<QString> tools { QStringLiteral("check_calendar"), QStringLiteral("create_calendar_event") };
    return tools;
}
const QSet<QString> &telegramTools()
{
    static const QSet<QString> tools { QStringLiteral("send_telegram") };
    return tools;
}

// A list of texts only; any other value (or a list holding a non-text) is no list.
std::optional<QStringList> availableTools(const AnyCodable::Object &json)
{
    const auto found = json.find(QStringLiteral("availableTools"));
    if (found == json.end() || !found->second.isArray())
        return std::nullopt;
    QStringList names;
    for (const AnyCodable &name : found->second.asArray()) {
        if (!name.isString())
            return std::nullopt;
        names << name.asString();
    }
    return names;
}

bool flag(const AnyCodable::Object &json, const char *key)
{
    const auto found = json.find(QString::fromLatin1(key));
    return found != json.end() && found->second.isBool() && found->second.asBool();
}

bool normalize(bool connected, const std::optional<QStringList> &available, const QSet<QString> &required)
{
    if (!connected)
        return false;
    if (!available)
        return true;
    for (const QString &name : *available) {
        if (required.contains(name))
            return true;
    }
    return false;
}

} // namespace

IntegrationConnectionStatus::IntegrationConnectionStatus(const AnyCodable::Object &json)
{
    const auto tools = availableTools(json);
    gmailConnected = normalize(flag(json, "gmailConnected"), tools, emailTools());
    calendarConnected = normalize(flag(json, "calendarConnected"), tools, calendarTools());
    outlookMailConnected = normalize(flag(json, "outlookMailConnected"), tools, emailTools());
    outlookCalendarConnected = normalize(flag(json, "outlookCalendarConnected"), tools, calendarTools());
    telegramConnected = normalize(flag(json, "telegramConnected"), tools, telegramTools());
}

} // namespace vantrel
