#pragma once
// The logic of the location settings: the location mode ("off", "whileUsing", "always") and
// the precise-location switch, stored in "vantrel.locationMode" and
// "vantrel.locationPreciseEnabled" (absent: "off" and true).
//
// Choosing a mode other than "off" asks the location requester; when the answer does not
// allow the mode, the previous mode comes back (which is itself a change, handled the same
// way: for "off" it succeeds at once). A stored text that is none of the modes is kept and
// changes nothing. Precise location is available only with "whileUsing" or "always".
//
// Main thread.

#include "LocationPermissionRequester.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vantrel {

class UserDefaults;

class LocationAccessModel : public QObject
{
    Q_OBJECT
public:
    static const QString modeKey;
    static const QString preciseKey;
    static const QString modeOff;
    static const QString modeWhileUsing;
    static const QString modeAlways;

    using Request = std::function<QCoro::Task<LocationAuthorization>(bool always)>;

    LocationAccessModel(std::shared_ptr<UserDefaults> defaults, Request request, QObject *parent = nullptr);
    // Over the standard settings and the shared requester.
    static Request liveRequest();

    QString locationModeRaw() const;
    bool preciseEnabled() const;
    bool preciseAvailable() const;

    // The view appeared: the remembered mode follows the stored one.
    void shown();
    // The user picked a mode.
    void setLocationModeRaw(const QString &mode);
    void setPreciseEnabled(bool enabled);

    // True when the app may use location in that mode ("off" always may).
    QCoro::Task<bool> requestLocationAuthorization(QString mode);

Q_SIGNALS:
    void locationModeChanged();
    void preciseEnabledChanged();
    // A mode change's request finished (for tests and views).
    void modeRequestFinished(bool allowed);

private:
    static QCoro::Task<void> apply(QPointer<LocationAccessModel> self, QString mode, QString previous);

    std::shared_ptr<UserDefaults> m_defaults;
    Request m_request;
    QString m_lastMode = modeOff;
};

} // namespace vantrel
