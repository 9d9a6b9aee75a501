#include "Vantrel/Chat/ChatScreenshot.h"

#include "Vantrel/Platform/ProcessRunner.h"
#include "Vantrel/Platform/SessionType.h"
#include "Vantrel/Platform/XdgDesktopPortal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

namespace vantrel {

QList<ChatScreenshotTool> ChatScreenshot::defaultTools()
{
    const QString path = QStringLiteral("{path}");
    return { { QStringLiteral("gnome-screenshot"), { QStringLiteral("-a"), QStringLiteral("-f"), path } },
        { QStringLiteral("spectacle"),
            { QStringLiteral("-r"), QStringLiteral("-b"), QStringLiteral("-n"), QStringLiteral("-o"), path } },
        { QStringLiteral("maim"), { QStringLiteral("-s"), path } },
        { QStringLiteral("scrot"), { QStringLiteral("-s"), path } } };
}

std::optional<ChatScreenshotTool> ChatScreenshot::firstInstalled(const QList<ChatScreenshotTool> &tools)
{
    for (const auto &tool : tools) {
        QString program = tool.program;
        if (QFileInfo(program).isAbsolute()) {
            if (!QFileInfo(program).isExecutable())
                continue;
        } else {
            program = QStandardPaths::findExecutable(program);
            if (program.isEmpty())
                continue;
        }
        return ChatScreenshotTool { program, tool.arguments };
    }
    return std::nullopt;
}

ChatScreenshot::ChatScreenshot(
    ProcessRunner &runner, QList<ChatScreenshotTool> tools, std::chrono::milliseconds timeout)
    : m_runner(&runner)
    , m_tools(std::move(tools))
    , m_timeout(timeout)
{
}

ChatScreenshot::ChatScreenshot(QDBusConnection portalBus, std::chrono::milliseconds timeout)
    : m_portalBus(std::move(portalBus))
    , m_timeout(timeout)
{
}

ChatScreenshot ChatScreenshot::forThisSession()
{
    if (isWaylandSession())
        return ChatScreenshot(QDBusConnection::sessionBus());
    return ChatScreenshot(ProcessRunner::system());
}

QCoro::Task<std::optional<QByteArray>> ChatScreenshot::capture()
{
    if (m_portalBus) {
        auto captured = co_await captureThroughPortal();
        co_return captured;
    }
    auto captured = co_await captureWithTool();
    co_return captured;
}

QCoro::Task<std::optional<QByteArray>> ChatScreenshot::captureThroughPortal()
{
    XdgDesktopPortal portal(*m_portalBus);
    // The whole screen, without a region to pick (the X tools' road asks for one).
    const QVariantList parentWindow { QString() };
    const QVariantMap options { { QStringLiteral("interactive"), false } };
    const PortalResponse response = co_await portal.request(
        XdgDesktopPortal::screenshotInterface, QStringLiteral("Screenshot"), parentWindow, options, m_timeout);
    if (response.status != PortalResponse::Status::success)
        co_return std::nullopt;
    const QUrl uri(response.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        co_return std::nullopt;
    const QString path = uri.toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumBytes)
        co_return std::nullopt;
    QByteArray data = file.read(maximumBytes);
    file.close();
    const QString folder = QFileInfo(path).absolutePath();
    if (folder == QDir(QDir::tempPath()).absolutePath() || folder == QLatin1String("/tmp"))
        QFile::remove(path);
    if (data.isEmpty())
        co_return std::nullopt;
    co_return data;
}

QCoro::Task<std::optional<QByteArray>> ChatScreenshot::captureWithTool()
{
    const auto tool = firstInstalled(m_tools);
    if (!tool)
        co_return std::nullopt;
    // QTemporaryDir makes the folder private (0700) and removes it with its content.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vantrel-screenshot-XXXXXX"));
    if (!folder.isValid())
        co_return std::nullopt;
    const QString name = QStringLiteral("vantrel-screenshot-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() + QStringLiteral(".png");
    const QString path = folder.filePath(name);
    ProcessSpec spec;
    spec.program = tool->program;
    for (const QString &argument : tool->arguments)
        spec.arguments.append(argument == u"{path}" ? path : argument);
    spec.environment = QProcessEnvironment::systemEnvironment();
    spec.timeout = m_timeout;
    const ProcessOutcome outcome = co_await m_runner->run(spec);
    Q_UNUSED(outcome); // whatever the exit status, a file at the path is the capture
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    QByteArray data = file.readAll();
    if (data.isEmpty())
        co_return std::nullopt;
    co_return data;
}

} // namespace vantrel
