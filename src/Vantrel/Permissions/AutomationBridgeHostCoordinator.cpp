#include "AutomationBridgeHostCoordinator.h"

#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelKit/Platform/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

Logger logger()
{
    return Logger::make(QStringLiteral("AutomationBridge"));
}

QString applicationSupport()
{
    const QString data = XdgFolders::dataHome();
    return data.isEmpty() ? QDir::home().filePath(QStringLiteral(".local/share")) : data;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

const QString AutomationBridgeHostCoordinator::defaultAllowedTeamID = QStringLiteral("V7Q2K9XN4D");
const QString AutomationBridgeHostCoordinator::allowedTeamIDKey
    = QStringLiteral("vantrel.automationBridge.allowedTeamID");

AutomationBridgeHostCoordinator::AutomationBridgeHostCoordinator(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

AutomationBridgeHostCoordinator::~AutomationBridgeHostCoordinator() = default;

QString AutomationBridgeHostCoordinator::vantrelSocketPath()
{
    return QDir(applicationSupport()).filePath(QStringLiteral("Vantrel/bridge.sock"));
}

QStringList AutomationBridgeHostCoordinator::legacySocketPaths()
{
    const QDir base(applicationSupport());
    return { base.filePath(QStringLiteral("vantrel-agent/bridge.sock")),
        base.filePath(QStringLiteral("vantrel-companion/bridge.sock")) };
}

AutomationBridgeHostCoordinator::Options AutomationBridgeHostCoordinator::live()
{
    return { vantrelSocketPath(), legacySocketPaths(), UserDefaults::standard(), {} };
}

AutomationBridgeHostCoordinator &AutomationBridgeHostCoordinator::shared()
{
    return SharedInstance<AutomationBridgeHostCoordinator>::get();
}

QSet<QString> AutomationBridgeHostCoordinator::allowedTeamIDs() const
{
    QString fixed = defaultAllowedTeamID;
    if (m_options.defaults) {
        if (const auto stored = m_options.defaults->string(allowedTeamIDKey); stored && !stored->trimmed().isEmpty())
            fixed = stored->trimmed();
    }
    QSet<QString> teams { fixed };
    if (const auto own = currentTeamID())
        teams.insert(*own);
    return teams;
}

QCoro::Task<void> AutomationBridgeHostCoordinator::startIfNeeded()
{
    if (m_host)
        co_return;
    const QSet<QString> teams = allowedTeamIDs();
    for (const QString &legacy : std::as_const(m_options.legacySocketPaths))
        ensureLegacySocketSymlink(legacy);
    m_host = std::make_unique<AutomationBridgeSocketHost>(m_options.socketPath, m_options.limits, teams);
    if (const auto error = m_host->start()) {
        logger().error(QStringLiteral("AutomationBridge host failed to start: ") + *error);
        m_host.reset();
        co_return;
    }
    logger().info(QStringLiteral("AutomationBridge host started at ") + m_options.socketPath);
}

QCoro::Task<void> AutomationBridgeHostCoordinator::stop()
{
    if (!m_host)
        co_return;
    m_host->stop();
    m_host.reset();
    logger().info(QStringLiteral("AutomationBridge host stopped"));
}

void AutomationBridgeHostCoordinator::ensureLegacySocketSymlink(const QString &path)
{
    const auto failed = [](const QString &why) {
        logger().debug(QStringLiteral("Failed to create legacy AutomationBridge socket symlink: ") + why);
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (const auto error = PrivateFolder::ensure(folder, folder))
        return failed(*error);
    const QByteArray native = QFile::encodeName(path);
    const QString target = QDir::cleanPath(QFileInfo(m_options.socketPath).absoluteFilePath());
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            // The link's own text, resolved against its folder (QFile::symLinkTarget would
            // follow a chain of links).
            const QByteArray linkBytes = [&native] {
                QByteArray buffer(4096, Qt::Uninitialized);
                const ssize_t n = ::readlink(native.constData(), buffer.data(), size_t(buffer.size()));
                return n < 0 ? QByteArray() : buffer.left(qsizetype(n));
            }();
            const QString linked = QDir::cleanPath(QDir(folder).absoluteFilePath(QFile::decodeName(linkBytes)));
            if (linked == target)
                return;
            if (::unlink(native.constData()) != 0)
                return failed(errnoText());
        } else if (S_ISSOCK(info.st_mode)) {
            if (::unlink(native.constData()) != 0)
                return failed(errnoText());
        } else {
            return failed(QStringLiteral("%1 is not a link or a socket; it is left alone").arg(path));
        }
    }
    if (::symlink(QFile::encodeName(target).constData(), native.constData()) != 0)
        return failed(errnoText());
}

} // namespace vantrel
