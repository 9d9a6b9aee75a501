#include "VantrelTab.h"

namespace vantrel {

const QList<VantrelTab> &allVantrelTabs()
{
    static const QList<VantrelTab> tabs { VantrelTab::chat, VantrelTab::history, VantrelTab::tasks,
        VantrelTab::settings };
    return tabs;
}

QString vantrelTabRawValue(VantrelTab tab)
{
    switch (tab) {
    case VantrelTab::chat:
        return QStringLiteral("chat");
    case VantrelTab::history:
        return QStringLiteral("history");
    case VantrelTab::tasks:
        return QStringLiteral("tasks");
    case VantrelTab::settings:
        return QStringLiteral("settings");
    }
    return {};
}

QString vantrelTabTitle(VantrelTab tab)
{
    switch (tab) {
    case VantrelTab::chat:
        return QStringLiteral("Chat");
    case VantrelTab::history:
        return QStringLiteral("History");
    case VantrelTab::tasks:
        return QStringLiteral("Tasks");
    case VantrelTab::settings:
        return QStringLiteral("Settings");
    }
    return {};
}

QString vantrelTabTooltip(VantrelTab tab)
{
    switch (tab) {
    case VantrelTab::chat:
        return QStringLiteral("Conversations");
    case VantrelTab::history:
        return QStringLiteral("History");
    case VantrelTab::tasks:
        return QStringLiteral("Reminders & Tasks");
    case VantrelTab::settings:
        return QStringLiteral("Settings");
    }
    return {};
}

std::optional<VantrelTab> vantrelTabFromRawValue(const QString &raw)
{
    for (VantrelTab tab : allVantrelTabs()) {
        if (vantrelTabRawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

} // namespace vantrel
