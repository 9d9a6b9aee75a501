#include "Vantrel/Support/SettingsTabRouter.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QPointer>
#include <QTimer>

namespace vantrel {

SettingsTabRouter::SettingsTabRouter(QObject *parent)
    : QObject(parent)
{
}

SettingsTabRouter &SettingsTabRouter::shared()
{
    return SharedInstance<SettingsTabRouter>::get();
}

void SettingsTabRouter::request(SettingsTab tab, const std::function<void()> &bringUpSettings)
{
    setPending(tab);
    if (bringUpSettings)
        bringUpSettings();
    QTimer::singleShot(0, this, [this, tab] { Q_EMIT vantrelSelectSettingsTab(tab); });
}

SettingsWindowOpener &SettingsWindowOpener::shared()
{
    return SharedInstance<SettingsWindowOpener>::get();
}

} // namespace vantrel
