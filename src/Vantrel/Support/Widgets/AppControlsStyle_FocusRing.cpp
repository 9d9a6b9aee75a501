// The ring around the widget that has the keyboard. Many of the app's controls draw themselves
// or come from style sheets that give no focused look (Home's suggestions, the model chip, the
// conversation's toolbar, the settings rows): a keyboard user could not tell where Tab went. One
// frame, drawn by this style above whichever widget has the focus, shows it at 3:1 or more against
// whatever lies around the widget, the same for every control.
#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include "Vantrel/Support/ReadableColors.h"

#include <QFocusEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

namespace vantrel {

namespace {

QPointer<QFocusFrame> &keyboardFocusRing()
{
    static QPointer<QFocusFrame> frame;
    return frame;
}

// Text fields show the ring however they got the keyboard (the caret alone is thin); other
// controls only when the keyboard brought it there, not after a click.
bool showsFocusRing(const QWidget *widget, Qt::FocusReason reason)
{
    if (!widget || widget->isWindow() || (widget->window()->windowType() == Qt::Popup))
        return false;
    if (reason == Qt::MouseFocusReason)
        return widget->testAttribute(Qt::WA_InputMethodEnabled);
    return true;
}

} // namespace

QColor AppControlsStyle::focusRingColor(const QPalette &palette)
{
    // The selection's colour, moved as far as needed to stand out from the window, the fields
    // and the cards a control sits on.
    return ReadableColors::onBackgrounds(palette.color(QPalette::Active, QPalette::Highlight),
        { palette.color(QPalette::Window), palette.color(QPalette::Base), palette.color(QPalette::Button),
            ReadableColors::cardShade(palette) },
        ReadableColors::largeTextRatio);
}

void AppControlsStyle::followFocus(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType() || (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut))
        return;
    auto *widget = static_cast<QWidget *>(watched);
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (event->type() == QEvent::FocusOut) {
        // A window or popup taking the keyboard for a while leaves the ring where it is.
        if (keyboardFocusRing() && keyboardFocusRing()->widget() == widget && reason != Qt::ActiveWindowFocusReason
            && reason != Qt::PopupFocusReason)
            keyboardFocusRing()->setWidget(nullptr);
        return;
    }
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    if (!showsFocusRing(widget, reason)) {
        if (keyboardFocusRing())
            keyboardFocusRing()->setWidget(nullptr);
        return;
    }
    if (!keyboardFocusRing())
        keyboardFocusRing() = new QFocusFrame(widget->window());
    keyboardFocusRing()->setWidget(widget);
}

void AppControlsStyle::drawFocusRing(const QStyleOption *option, QPainter *painter, const QWidget *widget)
{
    // Two lines of the selection's colour: the outer one dark enough for a light surface, the
    // inner one light enough for a dark one. Whatever lies around the control (a card, a
    // translucent bar, a palette other than the window's), one of them stands out at 3:1.
    const QWidget *under = widget ? widget->parentWidget() : nullptr;
    const QColor accent = focusRingColor(under ? under->palette() : option->palette);
    painter->fillRect(option->rect, ReadableColors::onBackground(accent, Qt::white, ReadableColors::textRatio));
    painter->fillRect(option->rect.adjusted(1, 1, -1, -1),
        ReadableColors::onBackground(accent, QColor(0x1c, 0x1c, 0x1e), ReadableColors::textRatio));
    // The frame's mask keeps only the band outside the focused widget.
}

QRegion AppControlsStyle::focusRingBand(const QRect &frame, int hMargin, int vMargin)
{
    return QRegion(frame) - QRegion(frame.adjusted(hMargin, vMargin, -hMargin, -vMargin));
}

} // namespace vantrel
