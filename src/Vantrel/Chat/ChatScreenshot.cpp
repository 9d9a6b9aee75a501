#include "Vantrel/Chat/ChatScreenshot.h"

#include "Vantrel/Platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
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
    : m_runner(runner)
    , m_tools(std::move(tools))
    , m_timeout(timeout)
{
}

QCoro::Task<std::optional<QByteArray>> ChatScreenshot::capture()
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
    const ProcessOutcome outcome = co_await m_runner.run(spec);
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
