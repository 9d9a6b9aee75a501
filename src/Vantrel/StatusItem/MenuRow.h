#pragma once
// A menu row as the status menu's logic describes it; the widget layer turns each into a
// menu action (custom rows into widget actions, or plain text where the desktop shows tray
// menus itself and cannot host widgets).

#include "Vantrel/Pairing/NodeInfo.h"
#include "Vantrel/Sessions/SessionLoading.h"
#include "Vantrel/Sessions/SessionRecords.h"
#include "Vantrel/Usage/UsageRecords.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

// A preview row's content; it starts loading and is filled in when the load ends.
class SessionPreviewSlot : public QObject
{
    Q_OBJECT
public:
    SessionPreviewSlot(QString sessionKey, QString title, int maxLines)
        : m_sessionKey(std::move(sessionKey)), m_title(std::move(title)), m_maxLines(maxLines)
    {
    }
    QString sessionKey() const { return m_sessionKey; }
    QString title() const { return m_title; }
    int maxLines() const { return m_maxLines; }
    const SessionMenuPreviewSnapshot &snapshot() const { return m_snapshot; }
    void setSnapshot(SessionMenuPreviewSnapshot snapshot)
    {
        m_snapshot = std::move(snapshot);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    QString m_sessionKey;
    QString m_title;
    int m_maxLines;
    SessionMenuPreviewSnapshot m_snapshot;
};

// The context card's content; the injector rebuilds it in place when a load ends.
struct ContextCardContent
{
    QList<SessionRow> rows;
    QString mainSessionKey;
    std::optional<QString> statusText;
    bool isLoading = false;
    double barHeight = 3;
    friend bool operator==(const ContextCardContent &a, const ContextCardContent &b)
    {
        return a.mainSessionKey == b.mainSessionKey && a.statusText == b.statusText && a.isLoading == b.isLoading
            && a.rows.size() == b.rows.size();
    }
};

class ContextCardSlot : public QObject
{
    Q_OBJECT
public:
    explicit ContextCardSlot(ContextCardContent content) : m_content(std::move(content)) {}
    const ContextCardContent &content() const { return m_content; }
    void setContent(ContextCardContent content)
    {
        m_content = std::move(content);
        Q_EMIT changed();
    }
    // "1 session · 24h", "0 sessions · 24h".
    QString subtitle() const;

Q_SIGNALS:
    void changed();

private:
    ContextCardContent m_content;
};

struct MenuModel;

struct MenuRow
{
    enum class Kind {
        separator,
        action,         // a plain titled item
        sessionsHeader, // "Context" card: headerCount, statusText
        usageHeader,    // "Usage" card: headerCount
        sessionRow,     // session, mainSessionKey
        usageRow,       // usage, showsChevron
        nodeRow,        // node
        multiline,      // label and value
        message,        // title with symbol, secondary
        preview,        // preview slot
        costChart,      // cost
        statusHeader,   // title, statusLines, checkable switch
        contextCard,    // contextCard
    };

    // Colours by role; the widget layer picks the palette's colour for each.
    enum class StatusColor { accent, gray, secondary, green, red, orange };
    struct StatusLine
    {
        QString text;
        StatusColor color = StatusColor::secondary;
        friend bool operator==(const StatusLine &, const StatusLine &) = default;
    };

    Kind kind = Kind::action;
    int tag = 0;
    QString title; // the item's title; for custom rows the plain-text fallback
    QString symbol;
    bool enabled = true;
    std::optional<bool> checked; // checkable when set
    bool highlights = false;     // a custom row that shows the selection highlight on hover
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
    QList<StatusLine> statusLines;
    QString shortcut;   // portable key sequence text, e.g. "Ctrl+Shift+J"
    double opacity = 1; // drawn faint (0.5) when a command is unavailable

    bool isSeparator() const { return kind == Kind::separator; }
};

struct MenuModel
{
    QList<MenuRow> rows;
    bool showsStateColumn = false;
};

// A menu the injectors add rows to: the status menu's widget adapter, or a fake in tests.
class InjectableMenu
{
public:
    virtual ~InjectableMenu() = default;
    virtual int itemCount() const = 0;
    virtual bool isSeparator(int index) const = 0;
    virtual QString titleAt(int index) const = 0;
    virtual int tagAt(int index) const = 0;
    virtual void removeItemsWithTag(int tag) = 0;
    virtual void insertRow(int index, const MenuRow &row) = 0;
    // The content width of the open menu's window, when it can be measured.
    virtual std::optional<double> windowWidth() const = 0;
    virtual double currentWidth() const = 0;
    virtual double minimumWidth() const = 0;
};

} // namespace vantrel
