#include "OnboardingCommandLineTool.h"

#include "Vantrel/Gateway/CLIInstaller.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace vantrel {

OnboardingCommandLineTool::Dependencies OnboardingCommandLineTool::Dependencies::live()
{
    Dependencies deps;
    deps.installedLocation
        = [] { return CLIInstaller::installedLocation(CommandResolver::preferredPaths(ToolContext::current())); };
    deps.install = [](std::function<void(QString)> statusHandler) {
        return CLIInstaller::install(ToolContext::current(), std::move(statusHandler));
    };
    deps.appVersion = [] { return GatewayEnvironment::expectedGatewayVersionString(ToolContext::current()); };
    deps.copyText = [](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    return deps;
}

OnboardingCommandLineTool::OnboardingCommandLineTool(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
}

QString OnboardingCommandLineTool::devLinkCommand(const std::optional<QString> &version)
{
    const QString trimmed = version ? version->trimmed() : QString();
    return QStringLiteral("npm install -g vantrel@") + (trimmed.isEmpty() ? QStringLiteral("latest") : trimmed);
}

QString OnboardingCommandLineTool::devLinkCommand() const
{
    return devLinkCommand(m_deps.appVersion ? m_deps.appVersion() : std::nullopt);
}

void OnboardingCommandLineTool::refreshStatus()
{
    std::optional<QString> location = m_deps.installedLocation ? m_deps.installedLocation() : std::nullopt;
    if (location == m_installLocation)
        return;
    m_installLocation = std::move(location);
    Q_EMIT changed();
}

QCoro::Task<void> OnboardingCommandLineTool::install()
{
    if (m_installing)
        co_return;
    const QPointer<OnboardingCommandLineTool> self(this);
    m_installing = true;
    Q_EMIT changed();
    if (m_deps.install) {
        // Named before the wait: no temporary lives across it.
        const std::function<void(QString)> report = [self](QString text) {
            if (!self)
                return;
            self->m_status = std::move(text);
            Q_EMIT self->changed();
        };
        const auto install = m_deps.install;
        QCoro::Task<void> running = install(report);
        co_await std::move(running);
        if (!self)
            co_return;
    }
    m_installing = false;
    refreshStatus();
    Q_EMIT changed();
}

void OnboardingCommandLineTool::copyToPasteboard(const QString &text)
{
    if (m_deps.copyText)
        m_deps.copyText(text);
    m_copied = true;
    Q_EMIT changed();
    // Each copy schedules its own reset; a later copy does not postpone an earlier one's.
    QTimer::singleShot(m_deps.copiedDuration, this, [this] {
        if (!m_copied)
            return;
        m_copied = false;
        Q_EMIT changed();
    });
}

} // namespace vantrel
