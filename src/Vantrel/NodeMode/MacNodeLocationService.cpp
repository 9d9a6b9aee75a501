#include "Vantrel/NodeMode/MacNodeLocationService.h"

#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include <QGeoPositionInfoSource>
#include <QTimer>

#include <cmath>

namespace vantrel {

namespace {

// A fresh request without a limit still needs a number for Qt: a day.
constexpr int unlimitedRequestMs = 24 * 60 * 60 * 1000;

std::optional<double> attribute(const QGeoPositionInfo &fix, QGeoPositionInfo::Attribute which)
{
    if (!fix.hasAttribute(which))
        return std::nullopt;
    const double value = fix.attribute(which);
    if (std::isnan(value))
        return std::nullopt;
    return value;
}

QString describe(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return QStringLiteral("location access was refused");
    case QGeoPositionInfoSource::ClosedError:
        return QStringLiteral("the location source closed");
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return QStringLiteral("the location source gave no position");
    case QGeoPositionInfoSource::UnknownSourceError:
    case QGeoPositionInfoSource::NoError:
        break;
    }
    return QStringLiteral("the location source failed");
}

} // namespace

QtLocationProvider::QtLocationProvider(QGeoPositionInfoSource *source)
    : m_source(source)
{
    if (!source)
        return;
    source->setParent(this);
    connect(source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &fix) {
        if (onPosition)
            onPosition(fix);
    });
    connect(source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        if (onError)
            onError(describe(error));
    });
}

std::shared_ptr<QtLocationProvider> QtLocationProvider::makeDefault()
{
    return std::make_shared<QtLocationProvider>(QGeoPositionInfoSource::createDefaultSource(nullptr));
}

std::optional<QGeoPositionInfo> QtLocationProvider::lastKnown() const
{
    if (!m_source)
        return std::nullopt;
    const QGeoPositionInfo fix = m_source->lastKnownPosition();
    if (!fix.isValid())
        return std::nullopt;
    return fix;
}

void QtLocationProvider::setAccuracy(VantrelLocationAccuracy accuracy)
{
    if (!m_source)
        return;
    m_source->setPreferredPositioningMethods(accuracy == VantrelLocationAccuracy::coarse
            ? QGeoPositionInfoSource::NonSatellitePositioningMethods
            : QGeoPositionInfoSource::AllPositioningMethods);
}

void QtLocationProvider::requestOnce()
{
    if (m_source)
        m_source->requestUpdate(unlimitedRequestMs);
}

struct MacNodeLocationService::Waiter
{
    std::shared_ptr<AsyncPromise<QGeoPositionInfo>> promise = AsyncPromise<QGeoPositionInfo>::create();
    std::unique_ptr<QTimer> timer;
};

MacNodeLocationService::MacNodeLocationService(std::shared_ptr<LocationProvider> provider, Clock now, QObject *parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    if (!m_provider)
        return;
    QPointer<MacNodeLocationService> self(this);
    m_provider->onPosition = [self](const QGeoPositionInfo &fix) {
        if (!self)
            return;
        self->m_requestInFlight = false;
        if (!fix.isValid()) {
            self->settle([](Waiter &w) {
                w.promise->reject(LocationServiceError(
                    LocationServiceError::Kind::unavailable, QStringLiteral("no location was reported")));
            });
            return;
        }
        self->settle([&fix](Waiter &w) { w.promise->resolve(fix); });
    };
    m_provider->onError = [self](const QString &error) {
        if (!self)
            return;
        self->m_requestInFlight = false;
        self->settle([&error](Waiter &w) {
            w.promise->reject(LocationServiceError(LocationServiceError::Kind::platform, error));
        });
    };
}

MacNodeLocationService::~MacNodeLocationService()
{
    if (m_provider) {
        m_provider->onPosition = nullptr;
        m_provider->onError = nullptr;
    }
    settle([](Waiter &w) {
        w.promise->reject(LocationServiceError(
            LocationServiceError::Kind::unavailable, QStringLiteral("the location service stopped")));
    });
}

void MacNodeLocationService::settle(const std::function<void(Waiter &)> &each)
{
    std::vector<std::shared_ptr<Waiter>> waiters;
    waiters.swap(m_waiters);
    for (const std::shared_ptr<Waiter> &waiter : waiters) {
        waiter->timer.reset();
        if (!waiter->promise->isSettled())
            each(*waiter);
    }
}

QCoro::Task<QGeoPositionInfo> MacNodeLocationService::currentLocation(
    VantrelLocationAccuracy accuracy, std::optional<qint64> maxAgeMs, std::optional<qint64> timeoutMs)
{
    if (!m_provider || !m_provider->available())
        throw LocationServiceError(
            LocationServiceError::Kind::unavailable, QStringLiteral("location services are not available"));
    if (maxAgeMs) {
        if (const std::optional<QGeoPositionInfo> cached = m_provider->lastKnown()) {
            // A fix stamped in the future counts as fresh.
            const qint64 ageMs = cached->timestamp().msecsTo(m_now());
            if (ageMs <= *maxAgeMs)
                co_return *cached;
        }
    }
    m_provider->setAccuracy(accuracy);
    const qint64 limit = std::max<qint64>(timeoutMs.value_or(10000), 0);

    auto waiter = std::make_shared<Waiter>();
    if (limit > 0) {
        waiter->timer = std::make_unique<QTimer>();
        waiter->timer->setSingleShot(true);
        std::weak_ptr<Waiter> weak = waiter;
        QPointer<MacNodeLocationService> self(this);
        QObject::connect(waiter->timer.get(), &QTimer::timeout, this, [self, weak] {
            const std::shared_ptr<Waiter> w = weak.lock();
            if (!w || !self)
                return;
            // Only this waiter gives up; the others keep waiting for the shared request.
            std::erase(self->m_waiters, w);
            w->promise->reject(
                LocationServiceError(LocationServiceError::Kind::timeout, QStringLiteral("no fix in time")));
            // Deleting the timer that is firing is not allowed: let it go afterwards.
            w->timer.release()->deleteLater();
        });
        waiter->timer->start(int(std::min<qint64>(limit, INT_MAX)));
    }
    m_waiters.push_back(waiter);
    if (!m_requestInFlight) {
        m_requestInFlight = true;
        m_provider->requestOnce();
    }
    std::shared_ptr<AsyncPromise<QGeoPositionInfo>> promise = waiter->promise;
    const QGeoPositionInfo fix = co_await promise->wait();
    co_return fix;
}

VantrelLocationMode MacNodeLocationService::locationMode(const UserDefaults &defaults)
{
    return protocol::enumFromRaw<VantrelLocationMode>(
        defaults.string(AppDefaultsKeys::locationMode).value_or(QString()))
        .value_or(VantrelLocationMode::off);
}

bool MacNodeLocationService::locationPreciseEnabled(const UserDefaults &defaults)
{
    if (!defaults.contains(AppDefaultsKeys::locationPreciseEnabled))
        return true;
    return defaults.boolValue(AppDefaultsKeys::locationPreciseEnabled);
}

VantrelLocationPayload MacNodeLocationService::payload(const QGeoPositionInfo &fix, bool isPrecise)
{
    VantrelLocationPayload payload;
    payload.lat = fix.coordinate().latitude();
    payload.lon = fix.coordinate().longitude();
    payload.accuracyMeters = attribute(fix, QGeoPositionInfo::HorizontalAccuracy).value_or(-1);
    const std::optional<double> vertical = attribute(fix, QGeoPositionInfo::VerticalAccuracy);
    if (fix.coordinate().type() == QGeoCoordinate::Coordinate3D && !std::isnan(fix.coordinate().altitude())
        && (!vertical || *vertical >= 0))
        payload.altitudeMeters = fix.coordinate().altitude();
    if (const std::optional<double> speed = attribute(fix, QGeoPositionInfo::GroundSpeed); speed && *speed >= 0)
        payload.speedMps = speed;
    if (const std::optional<double> course = attribute(fix, QGeoPositionInfo::Direction); course && *course >= 0)
        payload.headingDeg = course;
    payload.timestamp = fix.timestamp().toUTC().toString(Qt::ISODate);
    payload.isPrecise = isPrecise;
    return payload;
}

MacNodeRuntime::Handler MacNodeLocationService::handler(
    QPointer<MacNodeLocationService> service, HandlerDependencies deps)
{
    return [service, deps](BridgeInvokeRequest request) -> QCoro::Task<BridgeInvokeResponse> {
        const std::shared_ptr<UserDefaults> defaults = deps.defaults ? deps.defaults : UserDefaults::standard();
        if (locationMode(*defaults) == VantrelLocationMode::off)
            co_return MacNodeRuntime::failure(request.id, VantrelNodeErrorCode::unavailable,
                QStringLiteral("LOCATION_DISABLED: enable Location in Settings"));
        VantrelLocationGetParams params;
        try {
            params = MacNodeRuntime::decodeParams<VantrelLocationGetParams>(request.paramsJSON);
        } catch (const NodeCommandError &) {
            params = {};
        }
        const VantrelLocationAccuracy accuracy = params.desiredAccuracy.value_or(
            locationPreciseEnabled(*defaults) ? VantrelLocationAccuracy::precise : VantrelLocationAccuracy::balanced);
        bool authorized = false;
        if (deps.authorized)
            authorized = co_await deps.authorized();
        if (!authorized || !service)
            co_return MacNodeRuntime::failure(request.id, VantrelNodeErrorCode::unavailable,
                QStringLiteral("LOCATION_PERMISSION_REQUIRED: grant Location permission"));
        QString failure;
        std::optional<QGeoPositionInfo> fix;
        try {
            fix = co_await service->currentLocation(accuracy, params.maxAgeMs, params.timeoutMs);
        } catch (const LocationServiceError &e) {
            failure = e.kind() == LocationServiceError::Kind::timeout
                ? QStringLiteral("LOCATION_TIMEOUT: no fix in time")
                : QStringLiteral("LOCATION_UNAVAILABLE: ") + e.description();
        }
        if (!fix)
            co_return MacNodeRuntime::failure(request.id, VantrelNodeErrorCode::unavailable, failure);
        // Linux has no reduced-accuracy authorisation: an allowed source gives full accuracy.
        co_return MacNodeRuntime::success(request.id, MacNodeRuntime::encodePayload(payload(*fix, true)));
    };
}

} // namespace vantrel
