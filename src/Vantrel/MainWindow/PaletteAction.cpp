#include "PaletteAction.h"

#include <algorithm>

namespace vantrel::PaletteActions {

const QList<PaletteAction> &allCases()
{
    static const QList<PaletteAction> cases
        = { PaletteAction::newChat, PaletteAction::settings, PaletteAction::help, PaletteAction::exportChat };
    return cases;
}

QString rawValue(PaletteAction action)
{
    switch (action) {
    case PaletteAction::newChat:
        return QStringLiteral("newChat");
    case PaletteAction::settings:
        return QStringLiteral("settings");
    case PaletteAction::help:
        return QStringLiteral("help");
    case PaletteAction::exportChat:
        return QStringLiteral("exportChat");
    }
    return {};
}

std::optional<PaletteAction> fromRawValue(const QString &raw)
{
    for (const PaletteAction action : allCases()) {
        if (rawValue(action) == raw)
            return action;
    }
    return std::nullopt;
}

QString title(PaletteAction action)
{
    switch (action) {
    case PaletteAction::newChat:
        return QStringLiteral("New Chat");
    case PaletteAction::settings:
        return QStringLiteral("Settings");
    case PaletteAction::help:
        return QStringLiteral("Help");
    case PaletteAction::exportChat:
        return QStringLiteral("Export Chat");
    }
    return {};
}

QString icon(PaletteAction action)
{
    switch (action) {
    case PaletteAction::newChat:
        return QStringLiteral("plus.bubble");
    case PaletteAction::settings:
        return QStringLiteral("gearshape");
    case PaletteAction::help:
        return QStringLiteral("questionmark.circle");
    case PaletteAction::exportChat:
        return QStringLiteral("square.and.arrow.up");
    }
    return {};
}

QString shortcutHint(PaletteAction action)
{
    switch (action) {
    case PaletteAction::newChat:
        return QStringLiteral("Ctrl+N");
    case PaletteAction::settings:
        return QStringLiteral("Ctrl+,");
    default:
        return {};
    }
}

QStringList keywords(PaletteAction action)
{
    switch (action) {
    case PaletteAction::newChat:
        return { QStringLiteral("new"), QStringLiteral("chat"), QStringLiteral("conversation"),
            QStringLiteral("create") };
    case PaletteAction::settings:
        return { QStringLiteral("settings"), QStringLiteral("preferences"), QStringLiteral("config") };
    case PaletteAction::help:
        return { QStringLiteral("help"), QStringLiteral("guide"), QStringLiteral("docs"),
            QStringLiteral("documentation") };
    case PaletteAction::exportChat:
        return { QStringLiteral("export"), QStringLiteral("download"), QStringLiteral("save"), QStringLiteral("chat") };
    }
    return {};
}

QList<PaletteAction> filtered(const QString &searchText)
{
    const QString query = searchText.trimmed().toLower();
    if (query.isEmpty())
        return allCases();
    QList<PaletteAction> out;
    for (const PaletteAction action : allCases()) {
        bool match = title(action).toLower().contains(query);
        for (const QString &keyword : keywords(action))
            match = match || keyword.contains(query);
        if (match)
            out << action;
    }
    return out;
}

std::optional<PaletteAction> submitted(const QString &searchText, int selectedIndex)
{
    const QList<PaletteAction> list = filtered(searchText);
    if (list.isEmpty())
        return std::nullopt;
    return list.at(std::clamp(selectedIndex, 0, int(list.size()) - 1));
}

} // namespace vantrel::PaletteActions
