// The mouse wheel over a drop-down, spin box or slider in a pane that scrolls: the pane scrolls,
// unless the control has the keyboard (the user clicked or tabbed into it). Qt turns the wheel
// over such a control into a new value, and gives the keyboard to it on the way: scrolling the
// voice settings past the microphone list switched the microphone without a word.
#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace vantrel {

namespace {

bool valueControl(const QWidget *widget)
{
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || (qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget));
}

QAbstractScrollArea *scrollingAround(QWidget *widget)
{
    for (QWidget *above = widget->parentWidget(); above; above = above->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(above))
            return area;
        if (above->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

void AppControlsStyle::keepWheelFocus(QWidget *widget)
{
    // The wheel no longer gives such a control the keyboard: a click or Tab does.
    if (valueControl(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

bool AppControlsStyle::wheelOverControl(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto *control = static_cast<QWidget *>(watched);
    if (!valueControl(control) || control->hasFocus())
        return false;
    QAbstractScrollArea *area = scrollingAround(control);
    if (!area)
        return false;
    // The pane takes the turn as if the pointer were over its own part there.
    const auto *wheel = static_cast<QWheelEvent *>(event);
    QWidget *viewport = area->viewport();
    QWheelEvent forwarded(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
        wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
        wheel->inverted(), wheel->source(), wheel->pointingDevice());
    QCoreApplication::sendEvent(viewport, &forwarded);
    return true;
}

} // namespace vantrel
