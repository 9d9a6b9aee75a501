#pragma once
// Whether a page lies within its width, as a larger desktop font tests it: no column that
// scrolls only up and down needs more width than it shows (it would be cut at its side, never
// scrolled), no column scrolls sideways, each text and control lies inside the page, and no text
// is cut (DesktopFit's measure). Read from a shown, laid-out page.

#include "DesktopFit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

namespace vantrel::test {

inline QString sidewaysName(const QWidget *widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    QString text;
    if (auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text().isEmpty() ? button->accessibleName() : button->text();
    if (!text.isEmpty())
        name += QStringLiteral(" \"") + text.simplified().left(60) + QLatin1Char('"');
    return name;
}

inline QStringList sidewaysCuts(QWidget *page)
{
    QStringList cuts;
    bool scrolls = false;
    for (const QScrollArea *area : page->findChildren<QScrollArea *>()) {
        if (!area->isVisibleTo(page) || !area->widget())
            continue;
        // A column that scrolls sideways shows its right-hand part only to who scrolls there:
        // its texts are cut at the edge as the user reads them.
        if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
            if (area->horizontalScrollBar()->maximum() > 0)
                cuts << QStringLiteral("a column of %1 px scrolls sideways in a scroll area %2 px wide")
                            .arg(area->widget()->width())
                            .arg(area->viewport()->width());
            continue;
        }
        scrolls = true;
        const int needed = area->widget()->minimumSizeHint().width();
        if (needed > area->viewport()->width())
            cuts << QStringLiteral("a column needs %1 px in a scroll area %2 px wide")
                        .arg(needed)
                        .arg(area->viewport()->width());
    }
    if (!scrolls && page->minimumSizeHint().width() > page->width())
        cuts << QStringLiteral("the page needs %1 px, it is %2 px wide")
                    .arg(page->minimumSizeHint().width())
                    .arg(page->width());
    for (QWidget *child : page->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(page) || !(qobject_cast<QLabel *>(child) || qobject_cast<QAbstractButton *>(child)))
            continue;
        const QRect box(child->mapTo(page, QPoint(0, 0)), child->size());
        if (box.left() < 0 || box.right() > page->width() - 1)
            cuts << QStringLiteral("%1 lies at x %2 to %3, outside the page's %4 px")
                        .arg(sidewaysName(child))
                        .arg(box.left())
                        .arg(box.right())
                        .arg(page->width());
    }
    for (const FitFinding &finding : clippedText(page->window()))
        cuts << finding.what + QStringLiteral(": ") + finding.problem;
    return cuts;
}

} // namespace vantrel::test
