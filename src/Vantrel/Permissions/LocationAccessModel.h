#pragma once
// The logic of the location settings: the location mode (VantrelLocationMode, stored as its
// raw value "off", "whileUsing" or "always") and the precise-location switch, stored in
// "vantrel.locationMode" and "vantrel.locationPreciseEnabled" (absent: "off" and true). Node
// mode reads the same two keys.
//
// Choosing a mode other than "off" asks the location requester; when the answer does not
// allow the mode, the previous mode comes back (which is itself a change, handled the same
// way: for "off" it succeeds at once). A stored text that is none of the modes is kept and
// changes nothing. Precise location is available only with "whileUsing" or "always".
//
// Main thread.

#include "LocationPermissionRequester.h"

#include "VantrelKit/NodeCommands/LocationCommands.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class UserDefaults;

class LocationAccessModel : public QObject
{
    Q_OBJECT
public:
    static const QString modeKey;
    static const QString preciseKey;

    // The picker's choices, in the order of VantrelLocationMode's cases.
    struct ModeOption
    {
        VantrelLocationMode mode;
        QString title;
    };
    static QList<ModeOption> modeOptions();

    using Request = std::function<QCoro::Task<LocationAuthorization>(bool always)>;

    LocationAccessModel(std::shared_ptr<UserDefaults> defaults, Request request, QObject *parent = nullptr);
    // Over the standard settings and the shared requester.
    static Request liveRequest();

    // The stored text as it is ("off" when absent).
    QString locationModeRaw() const;
    // The stored mode; none for a text that is none of the modes.
    std::optional<VantrelLocationMode> locationMode() const;
    bool preciseEnabled() const;
    bool preciseAvailable() const;

    // The view appeared: the remembered mode follows the stored one.
    void shown();
    // The user picked a mode.
    void setLocationModeRaw(const QString &mode);
    void setLocationMode(VantrelLocationMode mode);
    void setPreciseEnabled(bool enabled);

    // True when the app may use location in that mode (off always may).
    QCoro::Task<bool> requestLocationAuthorization(VantrelLocationMode mode);

Q_SIGNALS:
    void locationModeChanged();
    void preciseEnabledChanged();
    // A mode change's request finished (for tests and views).
    void modeRequestFinished(bool allowed);

private:
    static QCoro::Task<void> apply(QPointer<LocationAccessModel> self, VantrelLocationMode mode, QString previous);

    std::shared_ptr<UserDefaults> m_defaults;
    Request m_request;
    QString m_lastMode;
};

} // namespace vantrel
