#include "Vantrel/StatusItem/Widgets/StatusMenu.h"

#include "Vantrel/StatusItem/StatusGlyphs.h"
#include "Vantrel/StatusItem/Widgets/HighlightedMenuItemHostView.h"
#include "Vantrel/StatusItem/Widgets/MenuRowViews.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QWidgetAction>

#include <algorithm>

namespace vantrel {

namespace {
QIcon glyphIcon(const QString &symbol)
{
    if (!StatusGlyphs::has(symbol))
        return {};
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    QImage image = StatusGlyphs::render(symbol, 32, ink);
    image.setDevicePixelRatio(2);
    return QIcon(QPixmap::fromImage(image));
}

// Every widget row of `menu` but `except` loses its highlight.
void unlightOtherRows(QMenu *menu, const QWidget *except)
{
    for (QAction *action : menu->actions()) {
        auto *widgetAction = qobject_cast<QWidgetAction *>(action);
        auto *host
            = widgetAction ? qobject_cast<HighlightedMenuItemHostView *>(widgetAction->defaultWidget()) : nullptr;
        if (host && host != except)
            host->setMenuCurrent(false);
    }
}

// Plain text of a custom row, for desktops that show the menu themselves.
QString fallbackText(const MenuRow &row)
{
    return row.title;
}
} // namespace

StatusMenu::StatusMenu(QMenu *menu, bool widgetRows, QObject *parent)
    : QObject(parent)
    , m_menu(menu)
    , m_widgetRows(widgetRows)
{
    if (!menu)
        return;
    menu->installEventFilter(this);
    // Each opening measures afresh, wherever the menu opens this time.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        if (m_menu)
            m_menu->setMaximumHeight(QWIDGETSIZE_MAX);
    });
}

bool StatusMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_menu
        && (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize))
        keepInsideFreeArea();
    return QObject::eventFilter(watched, event);
}

void StatusMenu::keepInsideFreeArea()
{
    QScreen *screen = m_menu->screen();
    if (!screen || !m_menu->isVisible())
        return;
    const QRect area = screen->availableGeometry();
    if (area.height() < 100)
        return;
    // The menu scrolls (the style allows it) in whatever height it is given.
    if (m_menu->y() < area.top())
        m_menu->move(m_menu->x(), area.top());
    const int room = std::max(100, area.bottom() + 1 - m_menu->y());
    if (m_menu->maximumHeight() != room)
        m_menu->setMaximumHeight(room);
}

bool StatusMenu::desktopExportsTrayMenus()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

QAction *StatusMenu::makeAction(const MenuRow &row, QMenu *owner)
{
    QAction *action = nullptr;
    const bool custom = row.kind != MenuRow::Kind::action && row.kind != MenuRow::Kind::separator;
    if (row.kind == MenuRow::Kind::separator) {
        action = new QAction(owner);
        action->setSeparator(true);
    } else if (custom && m_widgetRows) {
        auto *widgetAction = new QWidgetAction(owner);
        HighlightableRow *view = MenuRowViews::make(row);
        const double width = row.width > 0 ? row.width : 320;
        auto *host = new HighlightedMenuItemHostView(view, width);
        host->setHighlightsOnHover(row.highlights || row.kind == MenuRow::Kind::statusHeader);
        widgetAction->setDefaultWidget(host);
        QPointer<QMenu> menu(owner);
        QPointer<QWidgetAction> self(widgetAction);
        const bool rowEnabled = row.enabled;
        connect(host, &HighlightedMenuItemHostView::clicked, widgetAction, [self, menu, rowEnabled] {
            if (!self || !rowEnabled)
                return;
            self->trigger();
            if (!self->menu() && menu) {
                // Close the whole menu chain, as choosing a native item does.
                QWidget *top = menu;
                while (auto *parentMenu = qobject_cast<QMenu *>(top->parentWidget()))
                    top = parentMenu;
                top->close();
            }
        });
        // The pointer on a widget row: a row with a submenu becomes the menu's current item like a
        // native one (its submenu opens); any other takes the current item's place without
        // becoming it, so the keyboard still starts from the top. Either way no other row stays lit.
        const bool hasSubmenu = bool(row.submenu);
        connect(host, &HighlightedMenuItemHostView::hoverEntered, widgetAction, [self, menu, host, hasSubmenu] {
            if (!self || !menu)
                return;
            if (hasSubmenu && self->isEnabled()) {
                if (menu->activeAction() != self)
                    menu->setActiveAction(self);
            } else if (menu->activeAction() && menu->activeAction() != self) {
                menu->setActiveAction(nullptr); // also closes another row's submenu
            }
            unlightOtherRows(menu, host);
        });
        // Items of a submenu are reported here too: only this menu's own change the highlight.
        connect(owner, &QMenu::hovered, host, [host, self, menu](QAction *current) {
            if (self && menu && menu->actions().contains(current))
                host->setMenuCurrent(current == self);
        });
        action = widgetAction;
        action->setText(fallbackText(row));
    } else {
        action = new QAction(owner);
        action->setText(custom ? fallbackText(row) : row.title);
        if (!row.symbol.isEmpty())
            action->setIcon(glyphIcon(row.symbol));
        if (!row.shortcut.isEmpty())
            action->setShortcut(QKeySequence(row.shortcut));
        if (row.kind == MenuRow::Kind::statusHeader && !row.statusLines.isEmpty()) {
            QStringList lines { row.title };
            for (const auto &line : row.statusLines)
                lines << line.text;
            action->setText(lines.join(QStringLiteral(" \u2014 ")));
        }
    }
    // A disabled widget action would dim its widget; information rows stay readable and
    // simply ignore clicks instead.
    const bool widgetRow = qobject_cast<QWidgetAction *>(action) != nullptr;
    action->setEnabled(row.enabled || (widgetRow && row.kind != MenuRow::Kind::statusHeader));
    if (row.checked) {
        action->setCheckable(true);
        action->setChecked(*row.checked);
    }
    if (!row.representedObject.isEmpty())
        action->setData(row.representedObject);
    action->setProperty(tagProperty, row.tag);
    if (row.trigger) {
        auto trigger = row.trigger;
        connect(action, &QAction::triggered, action, [trigger] { trigger(); });
    }
    if (row.submenu) {
        auto *submenu = new QMenu(owner);
        submenu->setToolTipsVisible(false);
        fill(submenu, *row.submenu);
        action->setMenu(submenu);
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(action)) {
            if (auto *host = qobject_cast<HighlightedMenuItemHostView *>(widgetAction->defaultWidget()))
                host->setSubmenu(submenu);
        }
    }
    return action;
}

void StatusMenu::fill(QMenu *menu, const MenuModel &model)
{
    for (const auto &row : model.rows)
        menu->addAction(makeAction(row, menu));
}

void StatusMenu::setFixedRows(const QList<MenuRow> &rows)
{
    if (!m_menu)
        return;
    const auto actions = m_menu->actions();
    for (auto *action : actions) {
        if (action->property(tagProperty).toInt() == 0) {
            m_menu->removeAction(action);
            action->deleteLater();
        }
    }
    // Fixed rows keep their places around the injected ones: the header first, the rest
    // from the first separator on (the injectors insert above it).
    QAction *firstTagged = nullptr;
    for (auto *action : m_menu->actions()) {
        firstTagged = action;
        break;
    }
    bool headerPlaced = false;
    for (const auto &row : rows) {
        QAction *action = makeAction(row, m_menu);
        if (!headerPlaced) {
            m_menu->insertAction(firstTagged, action);
            headerPlaced = true;
        } else {
            m_menu->addAction(action);
        }
    }
}

int StatusMenu::itemCount() const
{
    return m_menu ? int(m_menu->actions().size()) : 0;
}

bool StatusMenu::isSeparator(int index) const
{
    return m_menu && m_menu->actions().value(index) && m_menu->actions().value(index)->isSeparator();
}

QString StatusMenu::titleAt(int index) const
{
    const auto *action = m_menu ? m_menu->actions().value(index) : nullptr;
    return action ? action->text() : QString();
}

int StatusMenu::tagAt(int index) const
{
    const auto *action = m_menu ? m_menu->actions().value(index) : nullptr;
    return action ? action->property(tagProperty).toInt() : 0;
}

void StatusMenu::removeItemsWithTag(int tag)
{
    if (!m_menu)
        return;
    const auto actions = m_menu->actions();
    for (auto *action : actions) {
        if (action->property(tagProperty).toInt() == tag) {
            m_menu->removeAction(action);
            if (auto *submenu = action->menu())
                submenu->deleteLater();
            action->deleteLater();
        }
    }
}

void StatusMenu::insertRow(int index, const MenuRow &row)
{
    if (!m_menu)
        return;
    QAction *before = m_menu->actions().value(index);
    m_menu->insertAction(before, makeAction(row, m_menu));
}

// The menu's frame and margins left and right of its items. Widths the injectors measure are
// content widths: a row made as wide as the whole window would widen the window by this much
// on every opening.
int StatusMenu::horizontalChrome() const
{
    if (!m_menu)
        return 0;
    QStyleOption option;
    option.initFrom(m_menu);
    QStyle *style = m_menu->style();
    const int frame = style->pixelMetric(QStyle::PM_MenuPanelWidth, &option, m_menu);
    const int margin = style->pixelMetric(QStyle::PM_MenuHMargin, &option, m_menu);
    const QMargins contents = m_menu->contentsMargins();
    return 2 * (frame + margin) + contents.left() + contents.right();
}

// The column QMenu adds right of the widest item for shortcut texts, when a plain item shows
// one. Widget rows span it too, so a width measured of a row holds it: made the next rows'
// width, it would widen the menu by this much on every opening.
int StatusMenu::shortcutColumn() const
{
    if (!m_menu)
        return 0;
    const QFontMetrics metrics = m_menu->fontMetrics();
    int column = 0;
    for (const QAction *action : m_menu->actions()) {
        if (!action->isVisible() || action->isSeparator() || qobject_cast<const QWidgetAction *>(action))
            continue;
        const QString text = action->text();
        const qsizetype tab = text.indexOf(u'\t');
        if (tab >= 0)
            column = std::max(column, metrics.horizontalAdvance(text.mid(tab + 1)));
        else if (!action->shortcut().isEmpty() && action->isShortcutVisibleInContextMenu())
            column = std::max(column, metrics.horizontalAdvance(action->shortcut().toString(QKeySequence::NativeText)));
    }
    return column;
}

std::optional<double> StatusMenu::windowWidth() const
{
    if (!m_menu || !m_menu->isVisible() || m_menu->width() <= 0)
        return std::nullopt;
    // A shown row spans the item column exactly, shortcut column included: the best measure of
    // the content width once that is taken off.
    for (QAction *action : m_menu->actions()) {
        auto *widgetAction = qobject_cast<QWidgetAction *>(action);
        QWidget *row = widgetAction ? widgetAction->defaultWidget() : nullptr;
        if (row && row->isVisible() && row->width() > 0)
            return std::max(1, row->width() - shortcutColumn());
    }
    return std::max(1, m_menu->width() - horizontalChrome() - shortcutColumn());
}

double StatusMenu::currentWidth() const
{
    return m_menu ? std::max(0, m_menu->sizeHint().width() - horizontalChrome() - shortcutColumn()) : 0;
}

double StatusMenu::minimumWidth() const
{
    return m_menu ? m_menu->minimumWidth() : 0;
}

} // namespace vantrel
