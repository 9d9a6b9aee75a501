#include "Vantrel/Support/Widgets/FadedText.h"

#include <QApplication>
#include <QEvent>
#include <QPointF>
#include <QWidget>

namespace vantrel::FadedText {

namespace {

constexpr const char *fadingProperty = "vantrelFadedText";

void refresh(QWidget *widget)
{
    const QPointF fading = widget->property(fadingProperty).toPointF();
    // The palette around the widget: its own text colour is the faded one set here.
    const QPalette around = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        QPalette source = around;
        source.setCurrentColorGroup(group);
        const QColor color = ReadableColors::faded(source, fading.x(), QPalette::WindowText, fading.y());
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::Text, color);
    }
    if (palette != widget->palette() || palette.resolveMask() != widget->palette().resolveMask())
        widget->setPalette(palette);
}

class Follower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
            refresh(static_cast<QWidget *>(watched));
        return false;
    }
};

Follower *follower()
{
    static Follower *instance = new Follower(qApp);
    return instance;
}

} // namespace

void apply(QWidget *widget, double opacity, double ratio)
{
    widget->setProperty(fadingProperty, QPointF(opacity, ratio));
    widget->removeEventFilter(follower());
    widget->installEventFilter(follower());
    refresh(widget);
}

} // namespace vantrel::FadedText
