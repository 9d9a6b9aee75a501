#pragma once
// "Take Screenshot": the first installed of the desktop's region capture tools, run without a
// shell and with a time limit, into a private temporary folder that is removed after reading.
// No file (the user cancelled) or an unreadable one gives nothing.
//
// On Wayland, where X tools see only XWayland's windows, the desktop takes it: the Screenshot
// portal (not interactive: the whole screen, with whatever confirmation the desktop asks for),
// whose answer names the file it wrote. A file the portal left in the temporary folder is
// removed after reading; one it saved elsewhere (the user's pictures) is the user's and stays.

#include <QByteArray>
#include <QDBusConnection>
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
    // Through the Screenshot portal on `portalBus`.
    explicit ChatScreenshot(QDBusConnection portalBus, std::chrono::milliseconds timeout = std::chrono::minutes(2));
    // The portal on a Wayland session, the capture tools elsewhere.
    static ChatScreenshot forThisSession();

    // The PNG bytes captured, or nothing (no tool or portal, cancelled, failed, unreadable).
    QCoro::Task<std::optional<QByteArray>> capture();

    // The most a screenshot file may hold; a larger one is not read.
    static constexpr qint64 maximumBytes = 256LL * 1024 * 1024;

private:
    QCoro::Task<std::optional<QByteArray>> captureWithTool();
    QCoro::Task<std::optional<QByteArray>> captureThroughPortal();

    ProcessRunner *m_runner = nullptr;
    std::optional<QDBusConnection> m_portalBus;
    QList<ChatScreenshotTool> m_tools;
    std::chrono::milliseconds m_timeout;
};

} // namespace vantrel
