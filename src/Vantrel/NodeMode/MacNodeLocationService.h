#pragma once
// "location.get": one position fix of this computer, a recent cached one or a fresh one
// within a time limit, from Qt Positioning (GeoClue on a desktop) behind LocationProvider.
//
// Overlapping fresh requests share the one platform request: every waiter gets the fix that
// answers it, or its own time-out; none is left waiting. The platform request is not
// cancelled by a time-out; a fix that arrives later still fills the cache.
//
// Accuracy choices map to Qt's preferred positioning methods: precise and balanced allow
// every method (satellites first where the source has them), coarse asks for network-based
// methods only. A source without those keeps the methods it has.

#include "Vantrel/NodeMode/MacNodeRuntime.h"
#include "VantrelKit/NodeCommands/LocationCommands.h"

#include <QDateTime>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vantrel {

class UserDefaults;

// The platform's location source. Answers arrive through the two callbacks, on the main thread.
class LocationProvider
{
public:
    virtual ~LocationProvider() = default;
    // Whether there is a source at all (location services on).
    virtual bool available() const = 0;
    virtual std::optional<QGeoPositionInfo> lastKnown() const = 0;
    virtual void setAccuracy(VantrelLocationAccuracy accuracy) = 0;
    // Asks for one fix; the answer is one call of onPosition or onError.
    virtual void requestOnce() = 0;

    std::function<void(const QGeoPositionInfo &)> onPosition;
    std::function<void(const QString &error)> onError;
};

// Over a QGeoPositionInfoSource: the default one (createDefaultSource) or the one given.
class QtLocationProvider final : public QObject, public LocationProvider
{
    Q_OBJECT
public:
    // Takes ownership of the source; nullptr: no source (unavailable).
    explicit QtLocationProvider(QGeoPositionInfoSource *source);
    static std::shared_ptr<QtLocationProvider> makeDefault();

    bool available() const override { return m_source; }
    std::optional<QGeoPositionInfo> lastKnown() const override;
    void setAccuracy(VantrelLocationAccuracy accuracy) override;
    void requestOnce() override;

private:
    QPointer<QGeoPositionInfoSource> m_source;
};

class LocationServiceError : public NodeCommandError
{
public:
    enum class Kind { timeout, unavailable, platform };
    LocationServiceError(Kind kind, QString description)
        : NodeCommandError(std::move(description))
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class MacNodeLocationService : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    explicit MacNodeLocationService(
        std::shared_ptr<LocationProvider> provider, Clock now = {}, QObject *parent = nullptr);
    ~MacNodeLocationService() override;

    // A cached fix no older than maxAgeMs, else one fresh fix within timeoutMs (absent: 10000;
    // negative counts as 0; 0: no limit). Throws LocationServiceError.
    QCoro::Task<QGeoPositionInfo> currentLocation(
        VantrelLocationAccuracy accuracy, std::optional<qint64> maxAgeMs, std::optional<qint64> timeoutMs);

    int pendingWaiters() const { return int(m_waiters.size()); }

    struct HandlerDependencies
    {
        std::shared_ptr<UserDefaults> defaults;
        // The permissions' location backend: a source that does not refuse access.
        std::function<QCoro::Task<bool>()> authorized;
    };
    // The runtime's "location.get" handler.
    static MacNodeRuntime::Handler handler(QPointer<MacNodeLocationService> service, HandlerDependencies deps);

    // "vantrel.locationMode": off when absent or unknown.
    static VantrelLocationMode locationMode(const UserDefaults &defaults);
    // "vantrel.locationPreciseEnabled": true when absent.
    static bool locationPreciseEnabled(const UserDefaults &defaults);
    static VantrelLocationPayload payload(const QGeoPositionInfo &fix, bool isPrecise);

private:
    struct Waiter;
    void settle(const std::function<void(Waiter &)> &each);

    std::shared_ptr<LocationProvider> m_provider;
    Clock m_now;
    std::vector<std::shared_ptr<Waiter>> m_waiters;
    bool m_requestInFlight = false;
};

} // namespace vantrel
