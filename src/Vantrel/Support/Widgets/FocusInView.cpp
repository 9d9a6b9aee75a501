#include "Vantrel/Support/Widgets/FocusInView.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

namespace vantrel::FocusInView {

namespace {

// Scrolls `area` until `widget` shows whole with the focus ring drawn around it. Qt's
// ensureWidgetVisible looks only at a text field's caret: a field at the view's edge kept its
// caret in sight and its frame and ring cut.
void bringIntoView(QScrollArea *area, QWidget *widget)
{
    area->ensureWidgetVisible(widget);
    const int h = widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget);
    const int v = widget->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, widget);
    const QRect box = QRect(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size()).adjusted(-h, -v, h, v);
    // The far corner first, then the near one: a control taller than the view shows its top.
    area->ensureVisible(box.right(), box.bottom(), 1, 1);
    area->ensureVisible(box.left(), box.top(), 0, 0);
}

class Follower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        for (QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
            auto *area = qobject_cast<QScrollArea *>(up);
            if (area && area->widget() && area->widget()->isAncestorOf(widget))
                bringIntoView(area, widget);
        }
        return false;
    }
};

} // namespace

void install()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new Follower(qApp));
}

} // namespace vantrel::FocusInView
