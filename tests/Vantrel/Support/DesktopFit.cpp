#include "DesktopFit.h"

#include "DesktopPlacement.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTextStream>
#include <QWidget>

namespace vantrel::test {

namespace DesktopFit {

QString nameOf(const QWidget *widget, const QString &text = {})
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char('#') + widget->objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"") + text.simplified().left(60) + QLatin1Char('"');
    return name;
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

QRect availableFor(const QWidget *window, QRect available)
{
    if (available.isValid())
        return available;
    const QScreen *screen = window->screen();
    return screen ? screen->availableGeometry() : QRect();
}

// Inside a scroll area a widget may lie out of sight on purpose: the user scrolls to it.
bool scrolls(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(w))
            return true;
    }
    return false;
}

QString textOf(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->pixmap().isNull() ? label->text() : QString();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *field = qobject_cast<const QLineEdit *>(widget))
        return field->text().isEmpty() ? field->placeholderText() : field->text();
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    return {};
}

} // namespace DesktopFit

bool isAppWindow(const QWidget *widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return !widget->windowTitle().isEmpty() || (type != Qt::Window && type != Qt::Widget);
}

QList<FitFinding> outsideScreen(QWidget *window, QRect available)
{
    QList<FitFinding> findings;
    const QRect area = DesktopFit::availableFor(window, available);
    if (!area.isValid())
        return findings;
    const QRect frame = frameOnDesktop(window);
    if (!area.contains(frame))
        findings.append({ DesktopFit::nameOf(window, window->windowTitle()),
            QStringLiteral("window %1 outside the available %2")
                .arg(DesktopFit::rectText(frame), DesktopFit::rectText(area)) });
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(window) || button->window() != window || DesktopFit::scrolls(button, window))
            continue;
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
        if (!area.contains(onScreen))
            findings.append(
                { DesktopFit::nameOf(button, button->text().isEmpty() ? button->accessibleName() : button->text()),
                    QStringLiteral("button %1 outside the available %2")
                        .arg(DesktopFit::rectText(onScreen), DesktopFit::rectText(area)) });
        else if (!window->rect().contains(inWindow))
            findings.append(
                { DesktopFit::nameOf(button, button->text().isEmpty() ? button->accessibleName() : button->text()),
                    QStringLiteral("button %1 cut off by its window (%2)")
                        .arg(DesktopFit::rectText(inWindow), DesktopFit::rectText(window->rect())) });
    }
    return findings;
}

QList<FitFinding> clippedText(QWidget *window)
{
    QList<FitFinding> findings;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Text out of sight (a page slid aside, a row scrolled away) is measured where it shows.
        if (!widget->isVisible() || widget->window() != window || widget->visibleRegion().isEmpty())
            continue;
        const QString text = DesktopFit::textOf(widget);
        if (text.trimmed().isEmpty())
            continue;
        const int line = widget->fontMetrics().height();
        int needed = 0;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            needed = label->wordWrap() && label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                                     : label->minimumSizeHint().height();
            // Labels kept to a few lines on purpose (elided previews) need one line at least.
            if (label->maximumHeight() < needed)
                needed = std::min(needed, line);
        } else if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
            || qobject_cast<QComboBox *>(widget)) {
            // A button may be drawn smaller than the style asks (a flat link), never below its text.
            needed = std::max(line, std::min(widget->minimumSizeHint().height(), line + 6));
        } else {
            continue;
        }
        if (widget->height() + 1 < needed)
            findings.append({ DesktopFit::nameOf(widget, text),
                QStringLiteral("%1 px high, its text needs %2").arg(widget->height()).arg(needed) });
        // A line that does not wrap is cut at the widget's side when the widget is narrower; so
        // is a wrapped label's word longer than its width (it wraps only between words).
        int neededWidth = 0;
        if (auto *label = qobject_cast<QLabel *>(widget))
            neededWidth = label->minimumSizeHint().width();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            neededWidth = button->fontMetrics().horizontalAdvance(button->text().remove(QLatin1Char('&')));
        if (widget->width() + 1 < neededWidth)
            findings.append({ DesktopFit::nameOf(widget, text),
                QStringLiteral("%1 px wide, its text needs %2").arg(widget->width()).arg(neededWidth) });
    }
    return findings;
}

QList<FitFinding> unreachableItems(QMenu *menu, QRect available)
{
    QList<FitFinding> findings;
    const QRect area = DesktopFit::availableFor(menu, available);
    const QRect frame = menu->geometry();
    if (area.isValid() && !area.contains(frame))
        findings.append({ DesktopFit::nameOf(menu),
            QStringLiteral("menu %1 outside the available %2")
                .arg(DesktopFit::rectText(frame), DesktopFit::rectText(area)) });
    const bool scrollable = menu->style()->styleHint(QStyle::SH_Menu_Scrollable, nullptr, menu);
    for (QAction *action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        const QRect item = menu->actionGeometry(action);
        if (item.isEmpty())
            continue;
        // A scrolling menu brings every item into view; else an item outside the window is lost.
        const QRect onScreen = item.translated(frame.topLeft());
        const bool inside = menu->rect().contains(item) && (!area.isValid() || area.contains(onScreen));
        if (!inside && !scrollable)
            findings.append({ DesktopFit::nameOf(menu, action->text()),
                QStringLiteral("item %1 out of reach (menu %2)")
                    .arg(DesktopFit::rectText(onScreen), DesktopFit::rectText(frame)) });
    }
    return findings;
}

QString describe(const QList<FitFinding> &findings)
{
    QString out;
    QTextStream stream(&out);
    for (const FitFinding &f : findings)
        stream << f.what << ": " << f.problem << '\n';
    return out;
}

} // namespace vantrel::test
