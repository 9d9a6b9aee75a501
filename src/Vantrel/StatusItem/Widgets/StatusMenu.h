#pragma once
// The status menu as a QMenu: the fixed content rows, and the rows the injectors add, each
// action tagged with its owner's tag. Custom rows become widget actions; where the desktop
// shows tray menus itself over D-Bus (widgets cannot travel there) they fall back to plain
// text actions.

#include "Vantrel/StatusItem/InjectableMenu.h"
#include "Vantrel/StatusItem/MenuRow.h"

#include <QMenu>
#include <QPointer>

namespace vantrel {

class StatusMenu : public QObject, public InjectableMenu
{
    Q_OBJECT
public:
    StatusMenu(QMenu *menu, bool widgetRows, QObject *parent = nullptr);

    // True when tray menus are exported over D-Bus (a StatusNotifier host is running).
    static bool desktopExportsTrayMenus();
    static constexpr const char *tagProperty = "vantrelTag";

    QMenu *menu() const { return m_menu; }
    bool widgetRows() const { return m_widgetRows; }
    // Replaces every untagged item with these rows, keeping the tagged ones after them.
    void setFixedRows(const QList<MenuRow> &rows);
    // Builds a submenu (or any menu) from a model.
    void fill(QMenu *menu, const MenuModel &model);
    QAction *makeAction(const MenuRow &row, QMenu *owner);

    int itemCount() const override;
    bool isSeparator(int index) const override;
    QString titleAt(int index) const override;
    int tagAt(int index) const override;
    void removeItemsWithTag(int tag) override;
    void insertRow(int index, const MenuRow &row) override;
    // Content widths: the width the menu gives its items, without its frame and margins.
    std::optional<double> windowWidth() const override;
    double currentWidth() const override;
    double minimumWidth() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Keeps the open menu inside its screen's free area: rows that arrive while it is open
    // make it taller, and Qt's own fitting allows for the whole screen, panels included.
    void keepInsideFreeArea();
    int horizontalChrome() const;
    int shortcutColumn() const;

    QPointer<QMenu> m_menu;
    bool m_widgetRows;
};

} // namespace vantrel
