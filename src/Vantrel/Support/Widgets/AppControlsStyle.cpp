#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace vantrel {

bool AppControlsStyle::isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.4;
}

void AppControlsStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if ((element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) || !option || !isDark(option->palette))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor edge = option->palette.color(QPalette::WindowText);
    edge.setAlphaF(option->state & State_Enabled ? 0.5f : 0.25f);
    painter->setPen(QPen(edge, 1));
    painter->setBrush(Qt::NoBrush);
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_IndicatorRadioButton)
        painter->drawEllipse(box);
    else
        painter->drawRoundedRect(box, 2, 2);
    painter->restore();
}

void AppControlsStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    QWidget *parent = widget->parentWidget();
    if (!parent || widget->isWindow() || !QApplication::testAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles))
        return;
    // A parent that follows the application's palette has nothing to hand down.
    const QPalette inherited = parent->palette();
    if (inherited.resolveMask() == 0)
        return;
    const QPalette own = widget->palette();
    const QPalette merged = own.resolve(inherited);
    if (merged == own && merged.resolveMask() == own.resolveMask())
        return;
    widget->setPalette(merged);
}

void AppControlsStyle::install()
{
    QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
    if (qobject_cast<AppControlsStyle *>(QApplication::style()))
        return;
    // The proxy owns a fresh copy of the current style (the application deletes its own).
    QApplication::setStyle(new AppControlsStyle(QApplication::style()->name()));
}

} // namespace vantrel
