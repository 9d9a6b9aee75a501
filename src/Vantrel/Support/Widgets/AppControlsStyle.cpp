#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/WindowScreenFit.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace vantrel {

void AppControlsStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if ((element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) || !option)
        return;
    // The box's edge against its fill and the window around it: 3:1, as a control's outline
    // needs (the common styles draw it from the window colour shaded, 1.9:1 on a light
    // desktop, lost on a dark window).
    const QPalette &palette = option->palette;
    const bool enabled = option->state & State_Enabled;
    QColor edge = palette.color(QPalette::WindowText);
    edge.setAlphaF(0.5f);
    if (enabled) {
        edge = ReadableColors::onBackgrounds(
            edge, { palette.color(QPalette::Base), palette.color(QPalette::Window) }, ReadableColors::largeTextRatio);
    } else {
        edge.setAlphaF(0.25f);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, 1));
    painter->setBrush(Qt::NoBrush);
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_IndicatorRadioButton)
        painter->drawEllipse(box);
    else
        painter->drawRoundedRect(box, 2, 2);
    painter->restore();
}

void AppControlsStyle::drawControl(
    ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    if (element == CE_FocusFrame && option) {
        drawFocusRing(option, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int AppControlsStyle::styleHint(
    StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    if (hint == SH_Menu_Scrollable)
        return 1;
    // The focus ring is drawn above the widget and its neighbours, as a band around it.
    if (hint == SH_FocusFrame_AboveWidget)
        return 1;
    if (hint == SH_FocusFrame_Mask) {
        auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(returnData);
        if (!option || !mask)
            return 0;
        mask->region = focusRingBand(option->rect, pixelMetric(PM_FocusFrameHMargin, option, widget),
            pixelMetric(PM_FocusFrameVMargin, option, widget));
        return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void AppControlsStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    adoptInheritedPalette(widget);
    keepWheelFocus(widget);
    // A pane that scrolls other widgets is no stop of its own (Qt makes every scroll area one):
    // Tab goes to the controls inside it, and it scrolls to show each.
    if (qobject_cast<QScrollArea *>(widget) && widget->focusPolicy() == Qt::StrongFocus)
        widget->setFocusPolicy(Qt::NoFocus);
}

void AppControlsStyle::polish(QPalette &palette)
{
    QProxyStyle::polish(palette);
    ReadableColors::makeReadable(palette);
}

bool AppControlsStyle::eventFilter(QObject *watched, QEvent *event)
{
    // A widget made with a parent gets this at the end of QWidget's own construction.
    if (event->type() == QEvent::ParentChange && watched->isWidgetType())
        adoptInheritedPalette(static_cast<QWidget *>(watched));
    WindowScreenFit::onEvent(watched, event);
    followFocus(watched, event);
    if (wheelOverControl(watched, event))
        return true;
    return QProxyStyle::eventFilter(watched, event);
}

void AppControlsStyle::adoptInheritedPalette(QWidget *widget)
{
    if (!widget || widget->isWindow() || !QApplication::testAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles))
        return;
    // Only under a window or part that set a palette of its own: elsewhere the widget follows the
    // application's palette (the desktop's, or the appearance chosen in General).
    bool explicitAbove = false;
    for (QWidget *above = widget->parentWidget(); above && !explicitAbove;
         above = above->isWindow() ? nullptr : above->parentWidget())
        explicitAbove = above->testAttribute(Qt::WA_SetPalette);
    if (!explicitAbove)
        return;
    // Every role is kept as set: Qt would otherwise resolve it from the application again.
    QPalette target = inheritedPalette(widget);
    target.setResolveMask(~QPalette::ResolveMask(0));
    if (target == widget->palette() && target.resolveMask() == widget->palette().resolveMask())
        return;
    widget->setPalette(target);
}

QPalette AppControlsStyle::inheritedPalette(const QWidget *widget)
{
    // Computed up to the window rather than read from the parent: a size hint asked for while
    // building polishes children before their parents.
    const QPalette own = widget->palette();
    const QWidget *parent = widget->parentWidget();
    if (widget->isWindow() || !parent || own.resolveMask() == ~QPalette::ResolveMask(0))
        return own;
    // The roles the widget set itself win; the others are its parent's.
    return own.resolve(inheritedPalette(parent));
}

void AppControlsStyle::install()
{
    QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
    if (qobject_cast<AppControlsStyle *>(QApplication::style()))
        return;
    // The proxy owns a fresh copy of the current style (the application deletes its own).
    auto *style = new AppControlsStyle(QApplication::style()->name());
    QApplication::setStyle(style);
    qApp->installEventFilter(style);
}

} // namespace vantrel
