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
    chat::VantrelChatSessionEntry entry;
    QString title;
    QString preview;
    bool pinned = false;
    bool cloud = false;
};

class HistoryRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows; titles are cleaned once per distinct naming and kept.
    void setEntries(
        const QList<chat::VantrelChatSessionEntry> &entries, const std::function<bool(const QString &)> &isPinned);
    const HistoryRow &row(int index) const { return m_rows.at(index); }
    const QList<HistoryRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QString titleFor(const chat::VantrelChatSessionEntry &entry);

    QList<HistoryRow> m_rows;
    QHash<QString, QString> m_titles;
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
