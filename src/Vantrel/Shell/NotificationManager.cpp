#include "NotificationManager.h"

#include "VantrelKit/Logging/Logger.h"

namespace vantrel {

namespace {
struct Shared
{
    std::shared_ptr<DesktopNotifier> notifier;
    NotificationManager::TrayFallback fallback;
};
Shared &shared()
{
    static Shared s;
    return s;
}
} // namespace

NotificationManager::NotificationManager()
    : NotificationManager(shared().notifier, shared().fallback)
{
}

NotificationManager::NotificationManager(std::shared_ptr<DesktopNotifier> notifier, TrayFallback fallback)
    : m_notifier(std::move(notifier))
    , m_fallback(std::move(fallback))
{
}

void NotificationManager::configureShared(std::shared_ptr<DesktopNotifier> notifier, TrayFallback fallback)
{
    shared() = { std::move(notifier), std::move(fallback) };
}

quint8 NotificationManager::urgency(NotificationPriority priority)
{
    switch (priority) {
    case NotificationPriority::passive:
        return 0;
    case NotificationPriority::active:
        return 1;
    case NotificationPriority::timeSensitive:
        return 2;
    }
    return 1;
}

QCoro::Task<bool> NotificationManager::send(
    QString title, QString body, std::optional<QString> sound, std::optional<NotificationPriority> priority)
{
    const auto logger = Logger::make(QStringLiteral("notifications"));
    DesktopNotificationRequest request { title, body, std::nullopt, std::nullopt };
    if (sound && !sound->isEmpty())
        request.soundName = sound;
    if (priority)
        request.urgency = urgency(*priority);
    auto notifier = m_notifier;
    auto fallback = m_fallback;
    // Awaited before the test (docs/coroutines.md, rule 5).
    bool posted = false;
    if (notifier)
        posted = co_await notifier->post(request);
    if (posted) {
        logger.debug(QStringLiteral("notification queued"));
        co_return true;
    }
    if (fallback && fallback(title, body)) {
        logger.debug(QStringLiteral("notification queued"), { { QStringLiteral("via"), QStringLiteral("tray") } });
        co_return true;
    }
    logger.error(QStringLiteral("notification send failed: no notification service"));
    co_return false;
}

} // namespace vantrel
