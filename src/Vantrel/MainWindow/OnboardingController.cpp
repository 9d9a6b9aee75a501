#include "OnboardingController.h"

#include "Vantrel/MainWindow/AppWindowRouter.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

OnboardingController::OnboardingController(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

OnboardingController::~OnboardingController() = default;

OnboardingController &OnboardingController::shared()
{
    return SharedInstance<OnboardingController>::get();
}

void OnboardingController::show()
{
    if (AppWindowRouter::isMainWindowAllowed()) {
        AppWindowRouter::showPrimaryWindowForCurrentAuthState();
        return;
    }
    if (m_deps.isNixMode && m_deps.isNixMode()) {
        AppWindowRouter::markOnboardingComplete();
        return;
    }
    if (!m_window && m_deps.makeWindow)
        m_window = m_deps.makeWindow();
    if (!m_window)
        return;
    // Shown again, a minimised window would stay minimised: nothing the user could see.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void OnboardingController::showNote(const QString &note)
{
    if (m_window && m_window->isVisible() && m_noteView)
        m_noteView(note);
}

} // namespace vantrel
