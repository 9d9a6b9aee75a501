#pragma once
// Walks a shown window by Tab as a keyboard user does, from its first stop until Tab comes back
// to one already visited, and records each stop: where it lies, whether it shows and lies inside
// the window, whether it is a control a user acts on, and how far its focused look differs from
// its unfocused one (pixels of the window around it, grabbed with and without the focus, whose
// contrast reaches 3:1).

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace vantrel::test {

struct TabStop
{
    QPointer<QWidget> widget;
    QString what; // class, object name, accessible name or text
    QRect box; // in the window
    bool shown = false; // visible, with some of it not clipped away
    bool inside = false; // wholly inside the window
    bool acts = false; // a button, field, choice or list a user acts on
    // It and the focus ring's margin around it lie wholly inside the view of every scrolling
    // pane around it (held by the app's own tests; the walk's faults leave it to the pixels).
    bool wholeInView = false;
    int changedPixels = 0; // pixels around the stop that differ at 3:1 or more when focused
    int neededPixels = 0; // a one-pixel outline of the stop's box
};

// `window` shown; the walk gives it the keyboard first. At most `limit` stops.
QList<TabStop> walkTabStops(QWidget *window, int limit = 160);

// A readable line per stop that falls short, empty when none does.
QString tabStopFaults(const QList<TabStop> &stops);

} // namespace vantrel::test
