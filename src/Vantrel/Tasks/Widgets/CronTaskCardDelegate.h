#pragma once
// One task of the Tasks tab, painted: a status badge, the title, when it fires next or last ran,
// the channel its result is announced on, a status pill (with "Tap to retry" beside a failed
// task) and a delete button, on a rounded card that lightens under the pointer and is outlined
// in the accent colour while it is the list's current row. The rows come from
// CronTaskListModel; nothing per row is a widget, so a long list lays out and paints at once.
//
// A click on the bin asks to delete the task and a click on "Tap to retry" runs it again; the
// tab reacts to `activated`. The bin has the tooltip "Delete task".

#include "Vantrel/Tasks/CronTaskListModel.h"

#include <QHash>
#include <QStyledItemDelegate>

class QListView;

namespace vantrel {

class CronTaskCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Part { card, remove, retry };

    // Space below each card, and below the last one.
    static constexpr int spacing = 8;
    static constexpr int bottomMargin = 20;

    CronTaskCardDelegate(const CronTaskListModel &rows, QListView *view);

    // Where a part of the card of `row` lies when the row is drawn in `rect` with `font`; an
    // empty rectangle for a retry hint the row does not show.
    static QRect partRect(const CronTaskRow &row, const QRect &rect, const QFont &font, Part part);
    static Part partAt(const CronTaskRow &row, const QRect &rect, const QFont &font, const QPoint &pos);
    // The card's height at a width.
    static int cardHeight(const CronTaskRow &row, int width, const QFont &font);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // The row's height changed (its title, or its time or delivery line).
    void invalidate(const QModelIndex &index);

Q_SIGNALS:
    void activated(int row, vantrel::CronTaskCardDelegate::Part part);

private:
    const CronTaskListModel &m_rows;
    QListView *m_view;
    // Card heights by what they depend on, for the width and font they were measured at: the
    // list lays every row out again when rows come, go or move.
    mutable QHash<QString, int> m_heights;
    mutable int m_heightsWidth = -1;
    mutable QFont m_heightsFont;
    int m_pressedRow = -1;
    Part m_pressedPart = Part::card;
};

} // namespace vantrel
