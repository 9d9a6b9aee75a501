#pragma once
// The desktop portal (xdg-desktop-portal, "org.freedesktop.portal.Desktop" on the session
// bus): how the app captures the screen on Wayland, where only the desktop may, and asks the
// user itself (ScreenCast, Screenshot).
//
// Portal methods that may involve the user answer at once with a request object and later
// with that object's "Response" signal. request() listens on the request's path before it
// calls (the path follows from the connection's name and a fresh token), then awaits the
// answer within a time limit; past it, the request is closed (its dialog goes away).
//
// Main thread; nothing blocks. Failures are values: a missing portal, a call error or an
// expired limit come back as `failed` with the reason.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace vantrel {

struct PortalResponse
{
    // The portal's answers 0 (done), 1 (the user cancelled) and 2 (ended otherwise, a refusal
    // included); `failed`: no answer came (no portal, an error, the time limit).
    enum class Status { success, cancelled, ended, failed };
    Status status = Status::failed;
    QVariantMap results;
    QString error; // why, for `failed`

    // The user or the desktop said no.
    bool refused() const { return status == Status::cancelled || status == Status::ended; }
};

class XdgDesktopPortal
{
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString screenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
    static inline const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

    explicit XdgDesktopPortal(QDBusConnection connection = QDBusConnection::sessionBus());

    // Calls `method` of `interface` with `arguments` followed by `options` (given a fresh
    // "handle_token") and awaits the request's response for at most `limit`.
    QCoro::Task<PortalResponse> request(QString interface, QString method, QVariantList arguments, QVariantMap options,
        std::chrono::milliseconds limit);

    // A plain call on the portal object; the reply, or an error reply.
    QCoro::Task<QDBusMessage> call(QString interface, QString method, QVariantList arguments, int timeoutMs = 10000);

    // A property of one of the portal's interfaces; nothing when it does not answer (no portal,
    // or it does not offer the interface).
    QCoro::Task<std::optional<QVariant>> property(QString interface, QString name, int timeoutMs = 3000);

    // Ends a portal session (a screen cast) without waiting for the answer.
    void closeSession(const QString &sessionHandle);

    // "vantrel" followed by random letters: a token for "handle_token" and the like.
    static QString newToken();
    // The request object the portal makes for a caller named `uniqueName` (":1.42") and `token`.
    static QString requestPath(const QString &uniqueName, const QString &token);

    const QDBusConnection &connection() const { return m_connection; }

private:
    QDBusConnection m_connection;
};

} // namespace vantrel
