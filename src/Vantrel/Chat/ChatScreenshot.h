#pragma once
// "Take Screenshot": the first installed of the desktop's region capture tools, run without a
// shell and with a time limit, into a private temporary folder that is removed after reading.
// No file (the user cancelled) or an unreadable one gives nothing.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace vantrel {

class ProcessRunner;

struct ChatScreenshotTool
{
    QString program; // a name looked up on PATH, or an absolute path
    QStringList arguments; // "{path}" stands for the output file
};

class ChatScreenshot
{
public:
    // gnome-screenshot, spectacle, maim, scrot (region selection each).
    static QList<ChatScreenshotTool> defaultTools();
    // The first tool whose program is installed, with its absolute path.
    static std::optional<ChatScreenshotTool> firstInstalled(const QList<ChatScreenshotTool> &tools);

    explicit ChatScreenshot(ProcessRunner &runner, QList<ChatScreenshotTool> tools = defaultTools(),
        std::chrono::milliseconds timeout = std::chrono::minutes(2));

    // The PNG bytes captured, or nothing (no tool, cancelled, failed, unreadable).
    QCoro::Task<std::optional<QByteArray>> capture();

private:
    ProcessRunner &m_runner;
    QList<ChatScreenshotTool> m_tools;
    std::chrono::milliseconds m_timeout;
};

} // namespace vantrel
