#include "Vantrel/Support/Widgets/ItemListAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>

namespace vantrel {

namespace {

class ListRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ListRowAccessible(QListView *list, const QModelIndex &index)
        : m_list(list)
        , m_index(index)
    {
    }

    bool isValid() const override { return m_list && m_index.isValid() && m_list->model() == m_index.model(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString spoken = m_index.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : spoken;
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override { }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        return m_list->visualRect(m_index).translated(m_list->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // Shown only while the list itself shows, and then only where its viewport shows it.
        const QRect viewport(m_list->viewport()->mapToGlobal(QPoint(0, 0)), m_list->viewport()->size());
        if (!m_list->isVisible() || m_list->isRowHidden(m_index.row()))
            state.invisible = true;
        else if (!viewport.intersects(rect()))
            state.offscreen = true;
        const Qt::ItemFlags flags = m_index.flags();
        if (!(flags & Qt::ItemIsEnabled) || !m_list->isEnabled())
            state.disabled = true;
        if (selectable()) {
            state.selectable = true;
            state.multiSelectable = m_list->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = m_list->selectionMode() == QAbstractItemView::ExtendedSelection;
            state.selected = m_list->selectionModel() && m_list->selectionModel()->isSelected(m_index);
        }
        if (m_list->focusPolicy() != Qt::NoFocus) {
            state.focusable = true;
            state.focused = m_list->hasFocus() && m_list->currentIndex() == m_index;
        }
        if (flags & Qt::ItemIsUserCheckable) {
            state.checkable = true;
            const auto check = Qt::CheckState(m_index.data(Qt::CheckStateRole).toInt());
            state.checked = check == Qt::Checked;
            state.checkStateMixed = check == Qt::PartiallyChecked;
        }
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    // A selectable row is selected and unselected by its action, as Qt's own rows are.
    QStringList actionNames() const override
    {
        return isValid() && selectable() ? QStringList { toggleAction() } : QStringList();
    }
    void doAction(const QString &name) override
    {
        if (name != toggleAction() || !isValid() || !selectable() || !m_list->selectionModel())
            return;
        QItemSelectionModel *selection = m_list->selectionModel();
        if (selection->isSelected(m_index))
            selection->select(m_index, QItemSelectionModel::Deselect);
        else if (m_list->selectionMode() == QAbstractItemView::SingleSelection)
            m_list->setCurrentIndex(m_index);
        else
            selection->select(m_index, QItemSelectionModel::Select);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    const QPersistentModelIndex &index() const { return m_index; }

private:
    bool selectable() const
    {
        return m_list->selectionMode() != QAbstractItemView::NoSelection && (m_index.flags() & Qt::ItemIsSelectable);
    }

    QPointer<QListView> m_list;
    QPersistentModelIndex m_index;
};

class ItemListAccessible : public QAccessibleWidget
{
public:
    explicit ItemListAccessible(QListView *list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }

    ~ItemListAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        const QAbstractItemModel *model = list()->model();
        return model ? model->rowCount(list()->rootIndex()) : 0;
    }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return rowFor(list()->model()->index(index, list()->modelColumn(), list()->rootIndex()));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key().isValid() ? it.key().row() : -1;
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!list()->isVisible())
            return nullptr;
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? rowFor(index) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = list()->currentIndex();
        return list()->hasFocus() && current.isValid() ? rowFor(current) : nullptr;
    }

private:
    QListView *list() const { return static_cast<QListView *>(object()); }

    // One interface per row for as long as the row lives: a reader keeps the id it was given.
    QAccessibleInterface *rowFor(const QModelIndex &index) const
    {
        const QPersistentModelIndex key(index);
        if (const auto it = m_rows.constFind(key); it != m_rows.cend()) {
            if (QAccessibleInterface *row = QAccessible::accessibleInterface(it.value()); row && row->isValid())
                return row;
            QAccessible::deleteAccessibleInterface(it.value());
            m_rows.remove(key);
        }
        dropGoneRows();
        auto *row = new ListRowAccessible(list(), index);
        m_rows.insert(key, QAccessible::registerAccessibleInterface(row));
        return row;
    }

    // Rows of a reset model or of another model are let go before new ones are made.
    void dropGoneRows() const
    {
        m_rows.removeIf([](QHash<QPersistentModelIndex, QAccessible::Id>::const_iterator entry) {
            QAccessibleInterface *row = QAccessible::accessibleInterface(entry.value());
            if (row && row->isValid())
                return false;
            if (row)
                QAccessible::deleteAccessibleInterface(entry.value());
            return true;
        });
    }

    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_rows;
};

} // namespace

QAccessibleInterface *makeItemListAccessible(QListView *list)
{
    return new ItemListAccessible(list);
}

} // namespace vantrel
