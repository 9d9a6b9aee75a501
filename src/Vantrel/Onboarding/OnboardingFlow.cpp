#include "OnboardingFlow.h"
#include "VantrelKit/Async/Detached.h"

#include <QTimer>

#include <utility>

namespace vantrel {

OnboardingFlow::OnboardingFlow(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_wizard(std::make_unique<OnboardingWizardModel>(m_deps.wizard))
{
    m_lastMode = connectionMode();
    connect(m_wizard.get(), &OnboardingWizardModel::changed, this, &OnboardingFlow::wizardDidChange);
}

OnboardingFlow::~OnboardingFlow() = default;

QList<int> OnboardingFlow::pageOrder(ConnectionMode mode, bool showOnboardingChat)
{
    namespace P = OnboardingPage;
    QList<int> order;
    switch (mode) {
    case ConnectionMode::unconfigured:
        order = { P::welcome, P::signIn, P::connection, P::connectTools };
        break;
    case ConnectionMode::local:
        order = { P::welcome, P::signIn, P::connection, P::wizard, P::permissions, P::connectTools };
        break;
    case ConnectionMode::cloud:
    case ConnectionMode::remote:
        order = { P::welcome, P::signIn, P::permissions, P::connectTools };
        break;
    }
    if (showOnboardingChat)
        order.append(P::chat);
    order.append(P::ready);
    return order;
}

ConnectionMode OnboardingFlow::connectionMode() const
{
    return m_deps.connectionMode ? m_deps.connectionMode() : ConnectionMode::unconfigured;
}

bool OnboardingFlow::showOnboardingChat() const
{
    return connectionMode() == ConnectionMode::local && m_needsBootstrap;
}

QList<int> OnboardingFlow::activeOrder() const
{
    return pageOrder(connectionMode(), showOnboardingChat());
}

int OnboardingFlow::activePageIndex(int position) const
{
    const QList<int> order = activeOrder();
    if (order.isEmpty())
        return 0;
    return order.at(std::clamp(position, 0, int(order.size()) - 1));
}

std::optional<int> OnboardingFlow::wizardPageOrderIndex() const
{
    const qsizetype index = activeOrder().indexOf(OnboardingPage::wizard);
    return index < 0 ? std::nullopt : std::optional<int>(int(index));
}

bool OnboardingFlow::isWizardBlocking() const
{
    return activePage() == OnboardingPage::wizard && !m_wizard->isDone();
}

bool OnboardingFlow::isSignedIn() const
{
    return m_deps.isSignedIn && m_deps.isSignedIn();
}

bool OnboardingFlow::canAdvance() const
{
    if (isWizardBlocking())
        return false;
    if (activePage() == OnboardingPage::signIn && !isSignedIn())
        return false;
    return true;
}

QString OnboardingFlow::buttonTitle() const
{
    return m_currentPage == int(activeOrder().size()) - 1 ? QStringLiteral("Finish") : QStringLiteral("Next");
}

bool OnboardingFlow::isPageDotEnabled(int position) const
{
    const std::optional<int> wizardIndex = wizardPageOrderIndex();
    if (wizardIndex && position > *wizardIndex && !m_wizard->isDone())
        return false;
    const qsizetype signInIndex = activeOrder().indexOf(OnboardingPage::signIn);
    return !(signInIndex >= 0 && position > signInIndex && !isSignedIn());
}

void OnboardingFlow::handleNext()
{
    if (isWizardBlocking())
        return;
    const QList<int> order = activeOrder();
    if (activePage() == OnboardingPage::signIn && m_returnAfterSignIn && isSignedIn()) {
        const qsizetype back = order.indexOf(*std::exchange(m_returnAfterSignIn, std::nullopt));
        if (back > m_currentPage && isPageDotEnabled(int(back))) {
            setCurrentPage(int(back), true);
            return;
        }
    }
    if (m_currentPage < int(order.size()) - 1) {
        setCurrentPage(m_currentPage + 1, true);
        return;
    }
    // Finishing signed out would mark onboarding done and land on it again, with no word why.
    if (!isSignedIn()) {
        goToSignIn();
        Q_EMIT signInNeededToFinish();
        return;
    }
    if (m_deps.finishOnboarding)
        m_deps.finishOnboarding();
}

void OnboardingFlow::goToSignIn()
{
    const QList<int> order = activeOrder();
    const qsizetype signIn = order.indexOf(OnboardingPage::signIn);
    if (signIn < 0 || signIn == m_currentPage)
        return;
    m_returnAfterSignIn = activePage();
    setCurrentPage(int(signIn), true);
}

void OnboardingFlow::handleBack()
{
    setCurrentPage(std::max(m_currentPage - 1, 0), true);
}

void OnboardingFlow::selectPosition(int position)
{
    if (position < 0 || position >= activeOrder().size() || !isPageDotEnabled(position))
        return;
    m_returnAfterSignIn.reset();
    setCurrentPage(position, true);
}

void OnboardingFlow::reconcilePageForModeChange(int previousActivePage)
{
    const QList<int> order = activeOrder();
    if (const qsizetype at = order.indexOf(previousActivePage); at >= 0) {
        setCurrentPage(int(at), true);
        return;
    }
    for (int i = 0; i < order.size(); ++i) {
        if (order.at(i) > previousActivePage) {
            setCurrentPage(i, true);
            return;
        }
    }
    setCurrentPage(order.isEmpty() ? 0 : int(order.size()) - 1, true);
}

void OnboardingFlow::setCurrentPage(int position, bool animated)
{
    if (position == m_currentPage)
        return;
    m_currentPage = position;
    Q_EMIT currentPageChanged(animated);
    Q_EMIT navigationChanged();
    pageDidChange();
}

void OnboardingFlow::pageDidChange()
{
    const int page = activePage();
    updatePermissionMonitoring(page);
    updateDiscoveryMonitoring(page);
    maybeKickoffOnboardingChat(page);
}

void OnboardingFlow::appear()
{
    if (m_currentPage != 0) {
        m_currentPage = 0;
        Q_EMIT currentPageChanged(false);
        Q_EMIT navigationChanged();
    }
    updatePermissionMonitoring(OnboardingPage::welcome);
    updateDiscoveryMonitoring(OnboardingPage::welcome);
    maybeKickoffOnboardingChat(OnboardingPage::welcome);
    if (m_deps.startUp)
        m_deps.startUp();
}

void OnboardingFlow::disappear()
{
    stopPermissionMonitoring();
    stopDiscovery();
    runDetached(m_wizard->cancelIfRunning(), QStringLiteral("Onboarding: cancel if running"));
}

void OnboardingFlow::connectionModeDidChange()
{
    const ConnectionMode mode = connectionMode();
    if (m_lastMode == mode)
        return;
    m_lastMode = mode;
    Q_EMIT pageOrderChanged();
    reconcilePageForModeChange(activePageIndex(m_currentPage));
    updateDiscoveryMonitoring(activePageIndex(m_currentPage));
    Q_EMIT navigationChanged();
}

void OnboardingFlow::authStateDidChange()
{
    Q_EMIT navigationChanged();
}

void OnboardingFlow::setNeedsBootstrap(bool needsBootstrap)
{
    if (needsBootstrap)
        m_didAutoKickoff = false;
    if (m_needsBootstrap == needsBootstrap)
        return;
    m_needsBootstrap = needsBootstrap;
    Q_EMIT pageOrderChanged();
    const int count = int(activeOrder().size());
    if (m_currentPage >= count)
        setCurrentPage(std::max(count - 1, 0), false);
    Q_EMIT navigationChanged();
}

void OnboardingFlow::wizardDidChange()
{
    const bool done = m_wizard->isDone();
    Q_EMIT navigationChanged();
    if (done == m_wizardDone)
        return;
    m_wizardDone = done;
    if (done && activePage() == OnboardingPage::wizard)
        handleNext();
}

void OnboardingFlow::updatePermissionMonitoring(int page)
{
    const bool wanted = page == OnboardingPage::permissions;
    if (wanted && !m_monitoringPermissions && m_deps.registerPermissionMonitor)
        m_deps.registerPermissionMonitor();
    else if (!wanted && m_monitoringPermissions && m_deps.unregisterPermissionMonitor)
        m_deps.unregisterPermissionMonitor();
    m_monitoringPermissions = wanted;
}

void OnboardingFlow::stopPermissionMonitoring()
{
    if (m_monitoringPermissions && m_deps.unregisterPermissionMonitor)
        m_deps.unregisterPermissionMonitor();
    m_monitoringPermissions = false;
}

void OnboardingFlow::updateDiscoveryMonitoring(int page)
{
    if (page != OnboardingPage::connection) {
        stopDiscovery();
        return;
    }
    if (m_monitoringDiscovery)
        return;
    m_monitoringDiscovery = true;
    // The flag alone decides whether the delayed start does anything.
    QTimer::singleShot(m_deps.discoveryStartDelay, this, [this] {
        if (!m_monitoringDiscovery)
            return;
        if (m_deps.startDiscovery)
            m_deps.startDiscovery();
        if (m_deps.refreshLocalGatewayProbe)
            m_deps.refreshLocalGatewayProbe();
    });
}

void OnboardingFlow::stopDiscovery()
{
    if (!m_monitoringDiscovery)
        return;
    m_monitoringDiscovery = false;
    if (m_deps.stopDiscovery)
        m_deps.stopDiscovery();
}

void OnboardingFlow::maybeKickoffOnboardingChat(int page)
{
    if (page != OnboardingPage::chat || !showOnboardingChat() || m_didAutoKickoff)
        return;
    m_didAutoKickoff = true;
    if (m_deps.kickoffOnboardingChat)
        m_deps.kickoffOnboardingChat();
}

} // namespace vantrel
