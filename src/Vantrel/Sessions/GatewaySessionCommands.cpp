#include "Vantrel/Sessions/GatewaySessionCommands.h"

#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Connection/GatewayConnection.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vantrel {

using Object = protocol::AnyCodable::Object;

GatewaySessionCommands::Launcher GatewaySessionCommands::Launcher::live()
{
    return { [](const QString &program, const QStringList &arguments) {
                // env itself always starts; without the editor it would fail unseen.
                if (!arguments.isEmpty() && QStandardPaths::findExecutable(arguments.first()).isEmpty())
                    return false;
                return QProcess::startDetached(program, arguments);
            },
        [](const QString &path) {
            // No portable "select this file": open the folder that holds it.
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        } };
}

GatewaySessionCommands::GatewaySessionCommands(GatewayConnection &connection, SessionActionPrompts *prompts)
    : GatewaySessionCommands(connection, prompts, Launcher::live())
{
}

GatewaySessionCommands::GatewaySessionCommands(
    GatewayConnection &connection, SessionActionPrompts *prompts, Launcher launcher)
    : m_connection(connection)
    , m_prompts(prompts)
    , m_launcher(std::move(launcher))
{
}

QCoro::Task<void> GatewaySessionCommands::patchSession(
    QString key, std::optional<QString> thinking, std::optional<QString> verbose)
{
    Object params { { QStringLiteral("key"), key } };
    // A level given empty clears it (null); a level not given is left alone.
    const auto level
        = [](const QString &value) { return value.isEmpty() ? protocol::AnyCodable() : protocol::AnyCodable(value); };
    if (thinking)
        params[QStringLiteral("thinkingLevel")] = level(*thinking);
    if (verbose)
        params[QStringLiteral("verboseLevel")] = level(*verbose);
    co_await m_connection.request(QStringLiteral("sessions.patch"), std::move(params));
}

QCoro::Task<void> GatewaySessionCommands::resetSession(QString key)
{
    Object params { { QStringLiteral("key"), key } };
    co_await m_connection.request(QStringLiteral("sessions.reset"), std::move(params));
}

QCoro::Task<void> GatewaySessionCommands::compactSession(QString key, int maxLines)
{
    Object params { { QStringLiteral("key"), key }, { QStringLiteral("maxLines"), maxLines } };
    co_await m_connection.request(QStringLiteral("sessions.compact"), std::move(params));
}

QCoro::Task<void> GatewaySessionCommands::deleteSession(QString key)
{
    Object params { { QStringLiteral("key"), key }, { QStringLiteral("deleteTranscript"), true } };
    co_await m_connection.request(QStringLiteral("sessions.delete"), std::move(params));
}

QStringList GatewaySessionCommands::logCandidates(const QString &sessionId, const QString &storePath)
{
    // The id names a file; one that is a path could point anywhere.
    const QString id = sessionId.trimmed();
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || id == QLatin1String(".")
        || id == QLatin1String(".."))
        return {};
    const QString fileName = id + QStringLiteral(".jsonl");
    QStringList candidates;
    if (!storePath.isEmpty())
        candidates << QFileInfo(storePath).dir().filePath(fileName);
    candidates << QDir(VantrelPaths::stateDirURL()).filePath(QStringLiteral("sessions/") + fileName);
    return candidates;
}

void GatewaySessionCommands::openSessionLog(QString sessionId, QString storePath)
{
    QString found;
    for (const QString &candidate : logCandidates(sessionId, storePath))
        if (QFileInfo(candidate).isFile()) {
            found = candidate;
            break;
        }
    if (found.isEmpty()) {
        if (m_prompts)
            m_prompts->presentError(QStringLiteral("Session log not found"), sessionId);
        return;
    }
    if (!m_launcher.startDetached(QStringLiteral("/usr/bin/env"), { QStringLiteral("code"), found }))
        m_launcher.reveal(found);
}

} // namespace vantrel
