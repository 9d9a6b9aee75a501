#pragma once
// A menu row as the status menu's logic describes it; the widget layer turns each into a
// menu action (custom rows into widget actions, or plain text where the desktop shows tray
// menus itself and cannot host widgets).

#include "Vantrel/Pairing/NodeInfo.h"
#include "Vantrel/Sessions/SessionLoading.h"
#include "Vantrel/Sessions/SessionRecords.h"
#include "Vantrel/Usage/UsageRecords.h"

#include "Vantrel/StatusItem/ContextCardSlot.h"
#include "Vantrel/StatusItem/SessionPreviewSlot.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

struct MenuModel;

struct MenuRow
{
    enum class Kind {
        separator,
        action, // a plain titled item
        sessionsHeader, // "Context" card: headerCount, statusText
        usageHeader, // "Usage" card: headerCount
        sessionRow, // session, mainSessionKey
        usageRow, // usage, showsChevron
        nodeRow, // node
        multiline, // label and value
        message, // title with symbol, secondary
        preview, // preview slot
        costChart, // cost
        statusHeader, // title, statusLines, checkable switch
        contextCard, // contextCard
    };

    // Colours by role; the widget layer picks the palette's colour for each.
    enum class StatusColor { accent, gray, secondary, green, red, orange };
    struct StatusLine
    {
        StatusLine() = default;
        StatusLine(QString text, StatusColor color, std::function<void()> trigger = {})
            : text(std::move(text))
            , color(color)
            , trigger(std::move(trigger))
        {
        }

        QString text;
        StatusColor color = StatusColor::secondary;
        // A line that acts when clicked (in place of the header's own action); none: it only tells.
        std::function<void()> trigger;
        friend bool operator==(const StatusLine &a, const StatusLine &b)
        {
            return a.text == b.text && a.color == b.color && bool(a.trigger) == bool(b.trigger);
        }
    };

    Kind kind = Kind::action;
    int tag = 0;
    QString title; // the item's title; for custom rows the plain-text fallback
    QString symbol;
    bool enabled = true;
    std::optional<bool> checked; // checkable when set
    bool highlights = false; // a custom row that shows the selection highlight on hover
    QString representedObject;
    std::function<void()> trigger;
    std::shared_ptr<MenuModel> submenu;

    std::optional<int> headerCount;
    std::optional<QString> statusText;
    std::optional<SessionRow> session;
    QString mainSessionKey;
    std::optional<UsageRow> usage;
    bool showsChevron = false;
    std::optional<NodeInfo> node;
    QString label;
    QString value;
    std::shared_ptr<SessionPreviewSlot> preview;
    std::optional<GatewayCostUsageSummary> cost;
    std::shared_ptr<ContextCardSlot> contextCard;
    double width = 0;
    QDateTime now; // when the row was built: ages and countdowns are measured from it
    QList<StatusLine> statusLines;
    QString shortcut; // portable key sequence text, e.g. "Ctrl+Shift+J"
    double opacity = 1; // drawn faint (0.5) when a command is unavailable

    bool isSeparator() const { return kind == Kind::separator; }
};

struct MenuModel
{
    QList<MenuRow> rows;
    bool showsStateColumn = false;
};

} // namespace vantrel
