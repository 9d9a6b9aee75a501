#include "TabWalk.h"

#include "TextContrast.h"
#include "WaitUntil.h"

#include "Vantrel/Support/Widgets/AppAccessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>

namespace vantrel::test {

namespace {

// Room around a stop for a ring drawn outside it.
constexpr int tabWalkMargin = 6;

bool tabStopActs(QWidget *widget)
{
    if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)
        || qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QTabBar *>(widget))
        return true;
    if (auto *slider = qobject_cast<QAbstractSlider *>(widget))
        return !qobject_cast<QScrollBar *>(slider);
    // A read-only field still selects and copies its text by keyboard (a link to copy).
    if (qobject_cast<QLineEdit *>(widget))
        return true;
    // A read-only text view acts where the keyboard selects in it, or scrolls what overflows it.
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return !edit->isReadOnly() || (edit->textInteractionFlags() & Qt::TextSelectableByKeyboard)
            || edit->verticalScrollBar()->maximum() > 0;
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        return !edit->isReadOnly() || (edit->textInteractionFlags() & Qt::TextSelectableByKeyboard)
            || edit->verticalScrollBar()->maximum() > 0;
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->textInteractionFlags() & (Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByKeyboard);
    if (auto *view = qobject_cast<QAbstractItemView *>(widget))
        return view->selectionMode() != QAbstractItemView::NoSelection;
    // A widget that draws itself and acts: what a reader performs on it, beyond taking the focus.
    if (dynamic_cast<DrawnControl *>(widget))
        return true;
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget)) {
        if (QAccessibleActionInterface *actions = iface->actionInterface()) {
            QStringList names = actions->actionNames();
            names.removeAll(QAccessibleActionInterface::setFocusAction());
            return !names.isEmpty();
        }
    }
    return false;
}

QString tabStopLabel(QWidget *widget)
{
    QString what = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        what += QLatin1Char('#') + widget->objectName();
    QString name = widget->accessibleName();
    if (name.isEmpty()) {
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            name = button->text();
        else if (auto *line = qobject_cast<QLineEdit *>(widget))
            name = line->placeholderText();
        else if (auto *label = qobject_cast<QLabel *>(widget))
            name = label->text().left(40);
    }
    if (!name.isEmpty())
        what += QStringLiteral(" \"%1\"").arg(name);
    return what;
}

// How many pixels differ at 3:1 or more between two pictures of the same place.
int tabWalkChangedPixels(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 0;
    QHash<quint64, bool> seen;
    int changed = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (p[col] == q[col])
                continue;
            const quint64 key = (quint64(p[col] & 0xffffff) << 24) | (q[col] & 0xffffff);
            auto it = seen.constFind(key);
            if (it == seen.cend())
                it = seen.insert(key, contrastRatio(QColor::fromRgb(p[col]), QColor::fromRgb(q[col])) >= 3.0);
            changed += it.value() ? 1 : 0;
        }
    }
    return changed;
}

// What of a stop shows: its own visible region and what its parts show over it. A text view's
// opaque viewport covers the view, which then reports nothing visible of its own.
QRegion shownRegion(const QWidget *widget)
{
    QRegion region = widget->visibleRegion();
    for (const QObject *child : widget->children()) {
        const auto *part = qobject_cast<const QWidget *>(child);
        if (part && !part->isWindow() && part->isVisible())
            region += part->visibleRegion().translated(part->pos());
    }
    return region & widget->rect();
}

bool wholeInScrolledViews(const QWidget *widget)
{
    const int h = widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget);
    const int v = widget->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, widget);
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(up);
        if (!area || !area->viewport()->isAncestorOf(widget))
            continue;
        const QRect box = QRect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size()).adjusted(-h, -v, h, v);
        if (!area->viewport()->rect().contains(box))
            return false;
    }
    return true;
}

// Until what the focus brought about (a pane scrolling the stop into view) has settled.
void settleTabWalk()
{
    QCoreApplication::processEvents();
    const QPointer<QWidget> focused = QApplication::focusWidget();
    if (!focused)
        return;
    QPoint at = focused->mapTo(focused->window(), QPoint(0, 0));
    int still = 0;
    waitUntil(
        [&] {
            QCoreApplication::processEvents();
            if (!focused)
                return true;
            const QPoint now = focused->mapTo(focused->window(), QPoint(0, 0));
            still = now == at ? still + 1 : 0;
            at = now;
            return still >= 3;
        },
        1000);
}

} // namespace

QList<TabStop> walkTabStops(QWidget *window, int limit)
{
    QList<TabStop> stops;
    window->activateWindow();
    waitUntil([window] { return window->isActiveWindow(); });
    if (QWidget *focused = window->focusWidget())
        focused->clearFocus();
    settleTabWalk();
    QWidget *from = window;
    QList<QWidget *> visited;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(from, Qt::Key_Tab);
        settleTabWalk();
        QWidget *focused = QApplication::focusWidget();
        if (!focused || focused == from || visited.contains(focused) || focused->window() != window)
            break;
        visited.append(focused);
        TabStop stop;
        stop.widget = focused;
        stop.what = tabStopLabel(focused);
        stop.box = QRect(focused->mapTo(window, QPoint(0, 0)), focused->size());
        const QRegion visible = shownRegion(focused);
        stop.shown = focused->isVisible() && !visible.isEmpty();
        stop.inside = window->rect().contains(stop.box);
        stop.acts = tabStopActs(focused);
        stop.wholeInView = wholeInScrolledViews(focused);
        const QRect shown = visible.boundingRect().translated(stop.box.topLeft());
        stop.neededPixels = 2 * (shown.width() + shown.height());
        const QRect area
            = shown.adjusted(-tabWalkMargin, -tabWalkMargin, tabWalkMargin, tabWalkMargin) & window->rect();
        if (stop.shown && !area.isEmpty()) {
            QImage withFocus, without;
            // Taken again once when the ring does not show: a window still settling after the
            // focus moved (an overlay's fade, a late repaint) is not a stop without a ring.
            for (int take = 0; take < 2 && stop.changedPixels < stop.neededPixels; ++take) {
                withFocus = window->grab(area).toImage();
                focused->clearFocus();
                settleTabWalk();
                without = window->grab(area).toImage();
                focused->setFocus(Qt::TabFocusReason);
                settleTabWalk();
                stop.changedPixels = tabWalkChangedPixels(withFocus, without);
            }
            // For a person to look at: each stop focused and not, where the walk is asked to.
            if (const QString folder = qEnvironmentVariable("VANTREL_TAB_WALK_SHOTS"); !folder.isEmpty()) {
                const QString name = QStringLiteral("%1/%2-%3").arg(folder).arg(window->objectName()).arg(i);
                withFocus.save(name + QStringLiteral("-focused.png"));
                without.save(name + QStringLiteral("-unfocused.png"));
            }
        }
        stops.append(stop);
        from = focused;
    }
    return stops;
}

QString tabStopFaults(const QList<TabStop> &stops)
{
    QString faults;
    QTextStream out(&faults);
    for (const TabStop &stop : stops) {
        QStringList wrong;
        if (!stop.shown)
            wrong << QStringLiteral("not shown");
        if (!stop.inside)
            wrong << QStringLiteral("outside the window");
        if (!stop.acts)
            wrong << QStringLiteral("nothing to act on");
        if (stop.shown && stop.changedPixels < stop.neededPixels)
            wrong << QStringLiteral("focus shows in %1 of %2 pixels at 3:1")
                         .arg(stop.changedPixels)
                         .arg(stop.neededPixels);
        if (!wrong.isEmpty()) {
            out << stop.what
                << QStringLiteral(" at %1,%2 %3x%4: ")
                       .arg(stop.box.x())
                       .arg(stop.box.y())
                       .arg(stop.box.width())
                       .arg(stop.box.height())
                << wrong.join(QStringLiteral(", ")) << '\n';
        }
    }
    return faults;
}

} // namespace vantrel::test
