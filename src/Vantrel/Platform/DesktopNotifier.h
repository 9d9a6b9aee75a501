#pragma once
// Posts one desktop notification. The freedesktop service over the session bus is the real
// backend; tests use a recording one.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

struct DesktopNotificationRequest
{
    QString title;
    QString body;
    std::optional<QString> soundName; // empty or absent: no sound
    // freedesktop urgency: 0 low, 1 normal, 2 critical; absent leaves the server's default.
    std::optional<quint8> urgency;
};

class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;
    // True when the notification was accepted for showing.
    virtual QCoro::Task<bool> post(DesktopNotificationRequest request) = 0;
};

} // namespace vantrel
