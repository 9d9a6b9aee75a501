#include "Vantrel/Gateway/CLIInstallPrompter.h"

#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/DefaultsReader.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Async/Detached.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <memory>

namespace vantrel {

CLIInstallPrompter::CLIInstallPrompter(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_logger(Logger::make(QStringLiteral("cli.prompt")))
{
    if (!m_deps.context)
        m_deps.context = [] { return ToolContext::current(); };
    if (!m_deps.appVersion)
        m_deps.appVersion = [] {
            const QString version = QCoreApplication::applicationVersion();
            return version.isEmpty() ? std::nullopt : std::optional<QString>(version);
        };
    if (!m_deps.storeDefault)
        m_deps.storeDefault = [](const QString &key, const QVariant &value) {
            const bool text = value.typeId() == QMetaType::QString;
            UserDefaults::standard()->set(
                key, text ? protocol::AnyCodable(value.toString()) : protocol::AnyCodable::fromVariant(value));
        };
}

bool CLIInstallPrompter::shouldPrompt() const
{
    if (m_isPrompting)
        return false;
    if (!m_deps.onboardingSeen || !m_deps.onboardingSeen())
        return false;
    if (!m_deps.connectionMode || m_deps.connectionMode() != ConnectionMode::local)
        return false;
    const ToolContext context = m_deps.context();
    if (CLIInstaller::installedLocation(CommandResolver::preferredPaths(context)))
        return false;
    const auto version = m_deps.appVersion();
    if (!version)
        return false;
    const auto prompted = context.userDefaults().string(QString::fromUtf8(promptedVersionKey));
    return !prompted || *prompted != *version;
}

void CLIInstallPrompter::checkAndPromptIfNeeded(const QString &reason)
{
    const auto version = m_deps.appVersion();
    if (!shouldPrompt() || !version || !m_deps.presenter)
        return;
    m_isPrompting = true;
    // Stored before asking: any answer, also "Not now", counts as asked for this version.
    m_deps.storeDefault(QString::fromUtf8(promptedVersionKey), *version);
    runDetached(prompt(reason), QStringLiteral("Command-line tool: offer the install"));
}

QCoro::Task<void> CLIInstallPrompter::prompt(QString reason)
{
    QPointer<CLIInstallPrompter> self(this);
    CLIInstallPromptPresenter *presenter = m_deps.presenter;
    const CLIInstallPromptPresenter::Choice choice = co_await presenter->ask();
    if (!self)
        co_return;
    switch (choice) {
    case CLIInstallPromptPresenter::Choice::install:
        runDetached(installCLI(), QStringLiteral("Command-line tool: install"));
        break;
    case CLIInstallPromptPresenter::Choice::openSettings:
        presenter->openSettings();
        break;
    case CLIInstallPromptPresenter::Choice::notNow:
        break;
    }
    m_logger.debug(QStringLiteral("cli install prompt handled reason=") + reason);
    m_isPrompting = false;
}

QCoro::Task<void> CLIInstallPrompter::installCLI()
{
    QPointer<CLIInstallPrompter> self(this);
    auto last = std::make_shared<QString>();
    const std::function<void(QString)> handler = [last](QString status) { *last = std::move(status); };
    const ToolContext context = m_deps.context();
    const CLIInstaller::Options options = m_deps.installerOptions;
    co_await CLIInstaller::install(context, handler, options);
    if (!self || last->isEmpty())
        co_return;
    const QString status = *last;
    if (m_deps.presenter)
        m_deps.presenter->showFinished(status);
    Q_EMIT installFinished(status);
}

} // namespace vantrel
