#pragma once
// Asks whether the app may use location, with a time limit.
//
// Linux grants location per desktop, not per mode: a granted reading counts as "always", a
// refused one as "denied". request() reads the location backend afresh and answers with the
// first of its answer and the time limit (3 s); on the time limit, or when refused, the
// desktop's location settings open. A second request while one is pending answers the earlier
// caller at once with the current status, and one timeout (restarted) covers the new request.
//
// Main thread.

#include "Vantrel/Platform/PermissionBackend.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace vantrel {

enum class LocationAuthorization { notDetermined, restricted, denied, authorizedAlways, authorizedWhenInUse };

class LocationPermissionRequester : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        std::shared_ptr<PermissionBackend> backend;
        std::function<void()> openLocationSettings;
        int timeoutMs = 3000;
    };

    explicit LocationPermissionRequester(Dependencies dependencies, QObject *parent = nullptr);
    ~LocationPermissionRequester() override;
    static LocationPermissionRequester &shared();

    // Whether a status allows "always" (always true) or "while using" (always false).
    static bool satisfies(LocationAuthorization status, bool always);

    QCoro::Task<LocationAuthorization> request(bool always);
    LocationAuthorization authorizationStatus() const { return m_status; }
    bool isPending() const { return m_continuation != nullptr; }

private:
    static QCoro::Task<void> check(
        QPointer<LocationPermissionRequester> self, std::shared_ptr<PermissionBackend> backend, quint64 generation);
    void finish(LocationAuthorization status);
    void openSettings();

    Dependencies m_deps;
    LocationAuthorization m_status = LocationAuthorization::notDetermined;
    std::shared_ptr<AsyncPromise<LocationAuthorization>> m_continuation;
    QTimer m_timeout;
    quint64 m_generation = 0;
};

} // namespace vantrel
