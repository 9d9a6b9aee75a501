#include "Vantrel/Debug/Widgets/DebugSettings.h"

#include "Vantrel/Debug/DebugActions.h"
#include "Vantrel/Debug/DebugSettingsController.h"
#include "Vantrel/Debug/Widgets/DebugActionSections.h"
#include "Vantrel/Debug/Widgets/DebugAppSections.h"
#include "Vantrel/Debug/Widgets/DebugGatewaySections.h"
#include "Vantrel/Debug/Widgets/DebugPathsSection.h"
#include "Vantrel/Debug/Widgets/DebugPortsSection.h"
#include "Vantrel/Debug/Widgets/DebugSettingsStyle.h"
#include "Vantrel/Gateway/CLIInstaller.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "Vantrel/Platform/FileRevealer.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"
#include "Vantrel/Support/Widgets/SettingsToggleRow.h"
#include "Vantrel/Usage/AgentEventStore.h"
#include "Vantrel/Usage/Widgets/AgentEventsWindow.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vantrel {

using namespace Qt::StringLiterals;

DebugSettings::DebugSettings(Dependencies deps, QWidget *parent)
    : QScrollArea(parent)
    , m_deps(std::move(deps))
{
    setObjectName(u"DebugSettings"_s);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The column follows the pane's width; it scrolls up and down only.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_controller = m_deps.controller ? m_deps.controller : new DebugSettingsController(this);
    if (!m_deps.state)
        m_deps.state = SharedInstance<AppState>::current();
    if (!m_deps.gateway)
        m_deps.gateway = &GatewayProcessManager::shared();
    if (!m_deps.health)
        m_deps.health = SharedInstance<HealthStore>::current();
    if (!m_deps.confirmKill) {
        m_deps.confirmKill = [](QString title, QString text) {
            return MessageBoxPrompt::ask(
                QMessageBox::Warning, std::move(title), std::move(text), u"Kill"_s, QMessageBox::DestructiveRole);
        };
    }
    if (!m_deps.alert)
        m_deps.alert
            = [](QString title, QString text) { MessageBoxPrompt::show(QMessageBox::Information, title, text); };
    if (!m_deps.chooseFile) {
        m_deps.chooseFile = [this](QString startFolder, std::function<void(std::optional<QString>)> done) {
            auto *dialog = new QFileDialog(window(), u"Select models.generated.ts"_s, startFolder);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setFileMode(QFileDialog::ExistingFile);
            dialog->setNameFilters({ u"TypeScript source (*.ts)"_s, u"All files (*)"_s });
            connect(dialog, &QFileDialog::fileSelected, this, [done](const QString &file) { done(file); });
            connect(dialog, &QFileDialog::rejected, this, [done] { done(std::nullopt); });
            dialog->open();
        };
    }
    if (!m_deps.reveal)
        m_deps.reveal = [](QString path) {
            runDetached(
                [](QString p) -> QCoro::Task<void> {
                    const bool shown = co_await FileRevealer::reveal(p);
                    Q_UNUSED(shown)
                }(std::move(path)),
                QStringLiteral("Debug: reveal in the file manager"));
        };
    if (!m_deps.openFolder)
        m_deps.openFolder
            = [](const QString &folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    if (!m_deps.copy)
        m_deps.copy = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    if (!m_deps.sendTestNotification)
        m_deps.sendTestNotification = [] {
            runDetached(DebugActions::sendTestNotification(), QStringLiteral("Debug: send test notification"));
        };
    if (!m_deps.openAgentEvents) {
        m_deps.openAgentEvents = [] {
            AgentEventStore *store = SharedInstance<AgentEventStore>::current();
            if (!store)
                return;
            auto *window = new AgentEventsWindow(store);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->setWindowTitle(u"Agent Events"_s);
            window->resize(620, 420);
            window->show();
            window->raise();
            window->activateWindow();
        };
    }
    if (!m_deps.restartGateway)
        m_deps.restartGateway = [] { DebugActions::restartGateway(); };
    if (!m_deps.restartApp)
        m_deps.restartApp = [] { DebugActions::restartApp(); };
    if (!m_deps.restartOnboarding) {
        m_deps.restartOnboarding = [state = m_deps.state] {
            OnboardingController *onboarding = SharedInstance<OnboardingController>::current();
            if (state && onboarding)
                DebugActions::restartOnboarding(*state, *UserDefaults::standard(), *onboarding);
        };
    }
    if (!m_deps.cliPath)
        m_deps.cliPath = CLIInstaller::installedLocation(CommandResolver::preferredPaths(ToolContext::current()));
    if (m_deps.binaryPath.isEmpty())
        m_deps.binaryPath = QCoreApplication::applicationFilePath();
    if (m_deps.pid <= 0)
        m_deps.pid = QCoreApplication::applicationPid();

    auto *page = new QWidget(this);
    page->setObjectName(u"DebugSettingsPage"_s);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(buildHeader());
    // Built in page order, as the keyboard goes through them.
    const std::pair<const char *, DebugSettingsSection *> sections[] = {
        { "Gateway startup", new DebugGatewayServiceSection(m_controller, m_deps) },
        { "App", m_appSection = new DebugAppSection(m_controller, m_deps) },
        { "Gateway", m_gatewaySection = new DebugGatewaySection(m_controller, m_deps) },
        { "Logs", new DebugLogsSection(m_controller, m_deps) },
        { "Ports", new DebugPortsSection(m_controller, m_deps) },
        { "Paths", new DebugPathsSection(m_controller, m_deps) },
        { "Quick actions", new DebugQuickActionsSection(m_controller, m_deps) },
        { "Canvas", new DebugCanvasSection(m_controller, m_deps) },
        { "Experiments", new DebugExperimentsSection(m_controller, m_deps) },
    };
    for (const auto &[title, section] : sections) {
        auto *box = new PlainSettingsGroupBox(QString::fromLatin1(title), page);
        box->contentLayout()->addWidget(section);
        layout->addWidget(box);
        m_sections.append(section);
    }
    layout->addStretch(1);
    setWidget(page);

    connect(m_controller, &DebugSettingsController::changed, this, &DebugSettings::refresh);
    refresh();
    m_gatewaySection->refreshGateway();
    m_appSection->refreshHealth();
    applyTones();
}

DebugSettings::DebugSettings(QWidget *parent)
    : DebugSettings(Dependencies(), parent)
{
}

DebugSettings::~DebugSettings() = default;

QPushButton *DebugSettings::button(const QString &text) const
{
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

void DebugSettings::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    runDetached(m_controller->deepLink().loadDeepLinkKey(), QStringLiteral("Debug: load deep link key"));
    if (m_deps.preview)
        return;
    QPointer<DebugSettingsController> controller(m_controller);
    runDetached(
        [](QPointer<DebugSettingsController> c) -> QCoro::Task<void> {
            if (!c)
                co_return;
            co_await c->catalog().reloadModels();
            if (c)
                c->paths().loadSessionStorePath();
        }(controller),
        QStringLiteral("Debug: model reload"));
}

void DebugSettings::changeEvent(QEvent *event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyTones();
        if (m_appSection)
            m_appSection->refreshHealth();
    }
}

void DebugSettings::applyTones()
{
    for (DebugSettingsSection *section : std::as_const(m_sections))
        section->applyTones();
    refresh();
}

void DebugSettings::refresh()
{
    for (DebugSettingsSection *section : std::as_const(m_sections))
        section->refresh();
}

QWidget *DebugSettings::buildHeader()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel *title = DebugSettingsStyle::label(u"Debug"_s, w);
    title->setFont(DebugSettingsStyle::scaled(font(), 1.45, QFont::DemiBold));
    layout->addWidget(title);
    layout->addWidget(DebugSettingsStyle::label(
        u"Tools for diagnosing local issues (Gateway, ports, logs, Canvas)."_s, w, 0.95, true));
    return w;
}

} // namespace vantrel
