#include "Vantrel/Support/AppQuit.h"

#include <QCoreApplication>
#include <QEvent>

namespace vantrel {

namespace {

// Drops, for every object of the app's thread, the events through which work goes on.
class AfterQuitGate final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(watched)
        switch (event->type()) {
        case QEvent::Timer:
        case QEvent::MetaCall:
        case QEvent::SockAct:
        case QEvent::SockClose:
            return true;
        default:
            return false;
        }
    }
};

bool requested = false;

} // namespace

void requestAppQuit()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!requested) {
        requested = true;
        app->installEventFilter(new AfterQuitGate(app));
    }
    QCoreApplication::exit(0);
}

} // namespace vantrel
