#pragma once
// Records the paint events of the widgets it watches: how many each got and the area they
// covered, so a test can tell what a frame drew again. Paused, it records nothing (while a test
// grabs a window, which draws it whole).

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <map>

struct PaintRecorder : QObject
{
    std::map<QObject *, QRegion> drawn;
    std::map<QObject *, int> paints;
    bool paused = false;

    void watch(QWidget *widget) { widget->installEventFilter(this); }
    void clear()
    {
        drawn.clear();
        paints.clear();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !paused) {
            ++paints[watched];
            drawn[watched] += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};
