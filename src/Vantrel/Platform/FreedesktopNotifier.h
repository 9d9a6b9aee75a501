#pragma once
// Notifications through org.freedesktop.Notifications on the session bus.
//
// Servers that announce "body-markup" read the body (and some the title) as markup, so both
// are escaped for them; others show the text as it is.

#include "DesktopNotifier.h"

#include <QDBusConnection>

namespace vantrel {

class FreedesktopNotifier final : public DesktopNotifier
{
public:
    explicit FreedesktopNotifier(
        QDBusConnection connection = QDBusConnection::sessionBus(), QString appName = QStringLiteral("Vantrel"));
    QCoro::Task<bool> post(DesktopNotificationRequest request) override;

private:
    QCoro::Task<bool> serverReadsMarkup();

    QDBusConnection m_connection;
    QString m_appName;
    std::optional<bool> m_readsMarkup;
};

} // namespace vantrel
