#pragma once
// One conversation of the history list: an origin icon (synced or local), the title with a pin
// mark, a one-line preview, the relative time of its last update and, while the pointer is
// over the row, a pin and a delete button. Rows are painted by a delegate over a plain list
// model, so that thousands of conversations list and filter at once.

#include "VantrelChatUI/ChatSessionRecords.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStyledItemDelegate>

#include <functional>

namespace vantrel {

struct HistoryRow
{
    // Points into the lists the rows model keeps, which never change while the row exists.
    const chat::VantrelChatSessionEntry *source = nullptr;
    const chat::VantrelChatSessionEntry &entry() const { return *source; }
    // Made when the row is first read (painted), not for every row of a long list.
    QString title;
    QString preview;
    bool named = false;
    bool pinned = false;
    bool cloud = false;
};

class HistoryRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows with the entries at `positions` of `sessions` followed by `cloudOnly`;
    // both lists are kept (shared, not copied), so a search copies no entry. Titles are cleaned
    // once per distinct naming and kept.
    void setEntries(QList<chat::VantrelChatSessionEntry> sessions, QList<chat::VantrelChatSessionEntry> cloudOnly,
        const QList<qsizetype> &positions, const std::function<bool(const QString &)> &isPinned);
    // The row with its title and preview.
    const HistoryRow &row(int index) const;
    // The rows as listed; titles and previews only of rows read so far.
    const QList<HistoryRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    // A row's title and preview depend on these fields only; a search re-lists the same
    // entries, so both are kept per key and made again only when a field changed.
    struct Naming
    {
        std::optional<QString> derivedTitle, displayName, subject, model;
        QString title;
        QString preview;
    };
    const Naming &namingFor(const chat::VantrelChatSessionEntry &entry, bool cloud) const;

    QList<chat::VantrelChatSessionEntry> m_sessions;
    QList<chat::VantrelChatSessionEntry> m_cloudOnly;
    mutable QList<HistoryRow> m_rows;
    mutable QHash<QString, Naming> m_naming;
};

class HistoryRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Part { row, pin, remove };

    HistoryRowDelegate(const HistoryRowsModel &rows, QObject *parent);

    static constexpr int rowHeight = 62;
    // Where the hover buttons of a row drawn in `rect` are.
    static QRect pinButtonRect(const QRect &rect);
    static QRect deleteButtonRect(const QRect &rect);
    static Part partAt(const QRect &rect, const QPoint &pos);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

Q_SIGNALS:
    void activated(int row, vantrel::HistoryRowDelegate::Part part);

private:
    const HistoryRowsModel &m_rows;
    int m_pressedRow = -1;
};

} // namespace vantrel
