#pragma once
// For tests of animation frames: what a frame drew again, and what the screen shows after it,
// compared with the view drawn whole.

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <map>

// Records the paint events of the widgets it watches: how many each got and the area they
// covered. Paused, it records nothing (while a test grabs a window, which draws it whole).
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

// A grabbed picture without its alpha, to compare what two draws show.
inline QImage asRgb(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}
