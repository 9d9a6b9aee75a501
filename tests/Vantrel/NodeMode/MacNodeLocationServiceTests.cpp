// "location.get": the settings and permission gates, the cache, the time limits, overlapping
// requests, and a real Qt source (an NMEA log replayed in simulation mode).

#include "Vantrel/NodeMode/MacNodeLocationService.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNmeaPositionInfoSource>
#include <QTimer>

namespace vantrel::MacNodeLocationServiceTests {
namespace {

using test::runTask;

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Scripted: a provider whose answers the test gives (the platform's own timing and failures
// cannot be produced on demand by a real source).
class ScriptedProvider final : public LocationProvider
{
public:
    bool isAvailable = true;
    std::optional<QGeoPositionInfo> last;
    QList<VantrelLocationAccuracy> accuracies;
    int requests = 0;

    bool available() const override { return isAvailable; }
    std::optional<QGeoPositionInfo> lastKnown() const override { return last; }
    void setAccuracy(VantrelLocationAccuracy accuracy) override { accuracies.append(accuracy); }
    void requestOnce() override { ++requests; }
};

QGeoPositionInfo fixAt(double lat, double lon, const QDateTime &when)
{
    QGeoPositionInfo fix(QGeoCoordinate(lat, lon), when);
    fix.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 12.5);
    return fix;
}

const QDateTime now = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);

struct LocationFixture
{
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    MacNodeLocationService service { provider, [] { return now; } };
    bool authorized = true;
    MacNodeRuntime::Handler handler = MacNodeLocationService::handler(
        &service, { defaults, [this]() -> QCoro::Task<bool> {
                       auto copy = authorized; // a copy: co_return moves from what it names
                       co_return copy;
                   } });

    LocationFixture() { defaults->setString(AppDefaultsKeys::locationMode, q("always")); }

    QCoro::Task<BridgeInvokeResponse> invoke(std::optional<QString> params)
    {
        BridgeInvokeRequest request;
        request.id = q("loc");
        request.command = q("location.get");
        request.paramsJSON = std::move(params);
        return handler(request);
    }
};

TEST(MacNodeLocation, GatesComeBeforeAnyPlatformRequest)
{
    LocationFixture f;
    for (const char *mode : { "", "off", "Always", "sometimes" }) {
        if (*mode)
            f.defaults->setString(AppDefaultsKeys::locationMode, q(mode));
        else
            f.defaults->remove(AppDefaultsKeys::locationMode);
        const auto response = runTask(f.invoke(std::nullopt));
        ASSERT_TRUE(response);
        EXPECT_FALSE(response->ok);
        EXPECT_EQ(response->error->message, q("LOCATION_DISABLED: enable Location in Settings")) << mode;
    }
    f.defaults->setString(AppDefaultsKeys::locationMode, q("whileUsing"));
    f.authorized = false;
    const auto refused = runTask(f.invoke(q("{}")));
    EXPECT_EQ(refused->error->message, q("LOCATION_PERMISSION_REQUIRED: grant Location permission"));
    EXPECT_EQ(refused->error->code, VantrelNodeErrorCode::unavailable);
    EXPECT_EQ(f.provider->requests, 0);
    EXPECT_TRUE(f.provider->accuracies.isEmpty());
}

TEST(MacNodeLocation, AnswersAFreshFixWithTheChosenAccuracy)
{
    LocationFixture f;
    f.provider->last = fixAt(1, 1, now); // never read without maxAgeMs
    auto pending = f.invoke(q(R"({"timeoutMs":"soon"})")); // undecodable: the defaults
    QGeoPositionInfo fix = fixAt(48.1, 11.5, now.addSecs(-1));
    fix.setAttribute(QGeoPositionInfo::GroundSpeed, -1);
    fix.setAttribute(QGeoPositionInfo::Direction, 90);
    QTimer::singleShot(0, [&f, fix] { f.provider->onPosition(fix); });
    const auto response = runTask(std::move(pending));
    ASSERT_TRUE(response && response->ok)
        << (response && response->error ? response->error->message.toStdString() : "");
    EXPECT_EQ(f.provider->requests, 1);
    EXPECT_EQ(f.provider->accuracies, QList { VantrelLocationAccuracy::precise });
    const QJsonObject payload = QJsonDocument::fromJson(response->payloadJSON->toUtf8()).object();
    EXPECT_DOUBLE_EQ(payload.value(q("lat")).toDouble(), 48.1);
    EXPECT_DOUBLE_EQ(payload.value(q("accuracyMeters")).toDouble(), 12.5);
    EXPECT_EQ(payload.value(q("timestamp")).toString(), q("2025-01-02T03:04:04Z"));
    EXPECT_TRUE(payload.value(q("isPrecise")).toBool());
    EXPECT_DOUBLE_EQ(payload.value(q("headingDeg")).toDouble(), 90);
    for (const char *absent : { "speedMps", "altitudeMeters", "source" })
        EXPECT_FALSE(payload.contains(q(absent))) << absent;

    // The precise switch off: balanced; an explicit choice wins over the switch.
    f.defaults->setBool(AppDefaultsKeys::locationPreciseEnabled, false);
    for (const char *params : { "{}", R"({"desiredAccuracy":"coarse"})", R"({"desiredAccuracy":"precise"})" }) {
        auto next = f.invoke(q(params));
        QTimer::singleShot(0, [&f, fix] { f.provider->onPosition(fix); });
        EXPECT_TRUE(runTask(std::move(next))->ok);
    }
    EXPECT_EQ(f.provider->accuracies,
        (QList { VantrelLocationAccuracy::precise, VantrelLocationAccuracy::balanced, VantrelLocationAccuracy::coarse,
            VantrelLocationAccuracy::precise }));
}

TEST(MacNodeLocation, CachedFixWithinMaxAge)
{
    LocationFixture f;
    f.provider->last = fixAt(1, 2, now.addSecs(-30));
    EXPECT_TRUE(runTask(f.invoke(q(R"({"maxAgeMs":60000})")))->ok);
    EXPECT_EQ(f.provider->requests, 0);
    // Exactly now fits maxAgeMs 0; so does a fix stamped in the future.
    f.provider->last = fixAt(1, 2, now);
    EXPECT_TRUE(runTask(f.invoke(q(R"({"maxAgeMs":0})")))->ok);
    f.provider->last = fixAt(1, 2, now.addSecs(5));
    EXPECT_TRUE(runTask(f.invoke(q(R"({"maxAgeMs":0})")))->ok);
    EXPECT_EQ(f.provider->requests, 0);
    // Too old: a fresh request.
    f.provider->last = fixAt(1, 2, now.addSecs(-61));
    auto fresh = f.invoke(q(R"({"maxAgeMs":60000,"timeoutMs":50})"));
    const auto timedOut = runTask(std::move(fresh));
    EXPECT_EQ(f.provider->requests, 1);
    EXPECT_EQ(timedOut->error->message, q("LOCATION_TIMEOUT: no fix in time"));
}

TEST(MacNodeLocation, FailuresAreAnsweredNotThrown)
{
    LocationFixture f;
    auto failing = f.invoke(q("{}"));
    QTimer::singleShot(0, [&f] { f.provider->onError(q("location access was refused")); });
    EXPECT_EQ(runTask(std::move(failing))->error->message, q("LOCATION_UNAVAILABLE: location access was refused"));
    f.provider->isAvailable = false;
    const auto off = runTask(f.invoke(q("{}")));
    EXPECT_TRUE(off->error->message.startsWith(q("LOCATION_UNAVAILABLE: "))) << off->error->message.toStdString();
}

TEST(MacNodeLocation, OverlappingRequestsShareOneFixAndEachKeepsItsOwnLimit)
{
    LocationFixture f;
    auto shortWait = f.invoke(q(R"({"timeoutMs":30})"));
    auto noLimit = f.invoke(q(R"({"timeoutMs":0})"));
    auto negative = f.invoke(q(R"({"timeoutMs":-5})")); // no limit either
    // The short one gives up on its own; the others still wait for the one platform request.
    EXPECT_EQ(runTask(std::move(shortWait))->error->message, q("LOCATION_TIMEOUT: no fix in time"));
    EXPECT_EQ(f.service.pendingWaiters(), 2);
    EXPECT_EQ(f.provider->requests, 1);
    QTimer::singleShot(0, [&f] { f.provider->onPosition(fixAt(5, 6, now)); });
    const auto a = runTask(std::move(noLimit));
    const auto b = runTask(std::move(negative));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->ok);
    EXPECT_EQ(a->payloadJSON, b->payloadJSON);
    EXPECT_EQ(f.service.pendingWaiters(), 0);
    EXPECT_EQ(f.provider->requests, 1);
}

// An NMEA sentence with its checksum.
QByteArray sentence(const QByteArray &body)
{
    quint8 sum = 0;
    for (char c : body)
        sum ^= quint8(c);
    return '$' + body + '*' + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

TEST(MacNodeLocation, RealQtSourceReplayingAnNmeaLog)
{
    auto log = std::make_unique<QBuffer>();
    log->setData(sentence("GPGGA,030405.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")
        + sentence("GPRMC,030405.00,A,4807.038,N,01131.000,E,022.4,084.4,020125,003.1,W")
        + sentence("GPGGA,030406.00,4807.040,N,01131.002,E,1,08,0.9,545.5,M,46.9,M,,")
        + sentence("GPRMC,030406.00,A,4807.040,N,01131.002,E,022.4,084.4,020125,003.1,W"));
    log->open(QIODevice::ReadOnly);
    auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
    source->setDevice(log.get());
    source->setUserEquivalentRangeError(5.0);
    auto provider = std::make_shared<QtLocationProvider>(source);
    MacNodeLocationService service(provider);
    auto defaults = std::make_shared<UserDefaults>();
    defaults->setString(AppDefaultsKeys::locationMode, q("always"));
    const MacNodeRuntime::Handler handler
        = MacNodeLocationService::handler(&service, { defaults, []() -> QCoro::Task<bool> { co_return true; } });
    BridgeInvokeRequest request;
    request.id = q("nmea");
    request.paramsJSON = q(R"({"timeoutMs":5000})");
    const auto response = runTask(handler(request));
    ASSERT_TRUE(response);
    ASSERT_TRUE(response->ok) << response->error->message.toStdString();
    const QJsonObject payload = QJsonDocument::fromJson(response->payloadJSON->toUtf8()).object();
    EXPECT_NEAR(payload.value(q("lat")).toDouble(), 48.1173, 0.001);
    EXPECT_NEAR(payload.value(q("lon")).toDouble(), 11.5167, 0.001);
    EXPECT_TRUE(payload.value(q("timestamp")).toString().startsWith(q("2025-01-02T03:04:0")));
    EXPECT_TRUE(payload.value(q("timestamp")).toString().endsWith(q("Z")));
}

} // namespace
} // namespace vantrel::MacNodeLocationServiceTests
