#pragma once
// Posts local desktop notifications: through the desktop's notification service, and through
// the tray icon's message when no such service answers.
//
// There is no permission step on this platform; the priority sets the urgency.

#include "Vantrel/Platform/DesktopNotifier.h"

#include "VantrelIPC/IpcSchema.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class NotificationManager
{
public:
    // Shows the text in the tray icon's balloon; false when there is no tray.
    using TrayFallback = std::function<bool(const QString &title, const QString &body)>;

    NotificationManager();
    NotificationManager(std::shared_ptr<DesktopNotifier> notifier, TrayFallback fallback);

    // The process-wide notifier and fallback, set by the application at start.
    static void configureShared(std::shared_ptr<DesktopNotifier> notifier, TrayFallback fallback);

    static quint8 urgency(NotificationPriority priority);

    QCoro::Task<bool> send(QString title, QString body, std::optional<QString> sound = std::nullopt,
        std::optional<NotificationPriority> priority = std::nullopt);

private:
    std::shared_ptr<DesktopNotifier> m_notifier;
    TrayFallback m_fallback;
};

} // namespace vantrel
