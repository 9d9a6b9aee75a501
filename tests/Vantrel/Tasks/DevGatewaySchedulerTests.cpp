// The development gateway's small scheduler, which the Tasks tab is tried against: next runs of
// the three schedule kinds, refused jobs, due jobs firing with their "cron" events.

#include "DevGatewayCronHandlers.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelProtocol/Json.h"

#include "../StatusItem/DevGatewayFixture.h"

#include <QTimeZone>

namespace DevGatewaySchedulerTests {

using namespace vantrel;
using protocol::AnyCodable;
using test::runTask;
using test::waitUntil;

namespace {

qint64 at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

AnyCodable json(const char *text)
{
    return *protocol::Json::parse(QByteArrayView(text));
}

} // namespace

TEST(DevGatewayScheduler, NextCronRuns)
{
    struct Case
    {
        const char *expr;
        const char *tz;
        const char *after;
        std::optional<const char *> next;
    };
    const QList<Case> cases {
        { "0 9 * * 3", "UTC", "2025-03-01T08:00:00Z", "2025-03-05T09:00:00Z" }, // Saturday -> Wednesday
        { "*/15 * * * *", "UTC", "2025-03-01T08:07:30Z", "2025-03-01T08:15:00Z" },
        { "0 8 * * 1-5", "Europe/Berlin", "2025-03-01T12:00:00Z", "2025-03-03T07:00:00Z" },
        { "30 18 * * 0", "UTC", "2025-03-02T18:30:00Z", "2025-03-09T18:30:00Z" },
        { "0 0 29 2 *", "UTC", "2025-03-01T00:00:00Z", "2028-02-29T00:00:00Z" },
        { "0 12 1 * 7", "UTC", "2025-03-01T13:00:00Z", "2025-03-02T12:00:00Z" }, // day of month or Sunday
        { "61 * * * *", "UTC", "2025-03-01T00:00:00Z", std::nullopt },
        { "0 9 * *", "UTC", "2025-03-01T00:00:00Z", std::nullopt },
        { "0 9 * * *", "Mars/Olympus", "2025-03-01T00:00:00Z", std::nullopt },
    };
    for (const Case &c : cases) {
        const auto next
            = devgateway::cron::nextCronRun(QString::fromLatin1(c.expr), QString::fromLatin1(c.tz), at(c.after));
        EXPECT_EQ(next, c.next ? std::optional<qint64>(at(*c.next)) : std::nullopt) << c.expr;
    }
}

TEST(DevGatewayScheduler, RefusesInvalidJobs)
{
    const char *valid = R"({"name":"n","schedule":{"kind":"every","everyMs":1000},"sessionTarget":"main",
        "wakeMode":"now","payload":{"kind":"systemEvent","text":"t"}})";
    EXPECT_FALSE(devgateway::cron::validateJob(json(valid).asObject()));
    const QList<std::pair<const char *, const char *>> broken {
        { "schedule", R"({"kind":"every","everyMs":0})" },
        { "schedule", R"({"kind":"at","at":"tomorrow"})" },
        { "schedule", R"({"kind":"cron","expr":"every day"})" },
        { "schedule", R"({"kind":"cron","expr":"0 9 * * *","tz":"Nowhere/City"})" },
        { "schedule", R"({"kind":"weekly"})" },
        { "wakeMode", R"("later")" },
        { "sessionTarget", R"("")" },
        { "payload", R"({"kind":"agentTurn","message":"m"})" }, // an agent turn in the main session
        { "payload", R"({"kind":"systemEvent","text":"  "})" },
        { "delivery", R"({"mode":"email"})" },
        { "name", "3" },
    };
    for (const auto &[key, value] : broken) {
        AnyCodable::Object job = json(valid).asObject();
        job[QString::fromLatin1(key)] = json(value);
        EXPECT_TRUE(devgateway::cron::validateJob(job)) << key << " " << value;
    }
}

class DevGatewaySchedulerLive : public test::DevGatewayFixture
{
};

TEST_F(DevGatewaySchedulerLive, DueJobsFireAndPushTheirEvents)
{
    gateway->state().cronRunDurationMs = 1;
    QList<AnyCodable> events;
    // What a client sees: the pushes of the connection.
    auto stream = std::make_shared<BufferedStream<GatewayPush>>(connection->subscribe(100));
    CancellationToken stop;
    bool done = false;
    const auto reader = [stream, stop, &events, &done]() -> QCoro::Task<void> {
        for (;;) {
            auto push = co_await stream->next(stop);
            if (!push) {
                done = true;
                co_return;
            }
            if (const auto *frame = push->event(); frame && frame->event == QLatin1String("cron") && frame->payload)
                events.append(*frame->payload);
        }
    };
    auto running = reader();
    // An every schedule anchored in the past with a short interval fires on its own.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto reply = runTask(connection->request(QStringLiteral("cron.add"),
        AnyCodable::Object { { QStringLiteral("name"), QStringLiteral("tick") },
            { QStringLiteral("schedule"),
                AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("every") },
                    { QStringLiteral("everyMs"), qint64(40) }, { QStringLiteral("anchorMs"), now } } },
            { QStringLiteral("sessionTarget"), QStringLiteral("main") },
            { QStringLiteral("wakeMode"), QStringLiteral("now") },
            { QStringLiteral("payload"), json(R"({"kind":"systemEvent","text":"Tick"})") } }));
    ASSERT_TRUE(reply);
    const AnyCodable added = *protocol::Json::parse(*reply);
    const QString id = added.find(QStringLiteral("id"))->asString();
    ASSERT_TRUE(waitUntil([&] {
        for (const AnyCodable &e : events)
            if (e.find(QStringLiteral("action"))->asString() == QLatin1String("finished"))
                return true;
        return false;
    }));
    EXPECT_EQ(events.first().find(QStringLiteral("action"))->asString(), QStringLiteral("added"));
    QStringList actions;
    for (const AnyCodable &e : events)
        actions.append(e.find(QStringLiteral("action"))->asString());
    EXPECT_LT(actions.indexOf(QStringLiteral("started")), actions.indexOf(QStringLiteral("finished")));
    const AnyCodable finished = events[actions.indexOf(QStringLiteral("finished"))];
    EXPECT_EQ(finished.find(QStringLiteral("status"))->asString(), QStringLiteral("ok"));
    EXPECT_EQ(finished.find(QStringLiteral("summary"))->asString(), QStringLiteral("Tick"));
    EXPECT_TRUE(finished.find(QStringLiteral("nextRunAtMs")));
    const auto runs = runTask(connection->cronRuns(id, 10));
    ASSERT_TRUE(runs && !runs->isEmpty());
    EXPECT_EQ(runs->first().status, QStringLiteral("ok"));

    // Switched off, nothing fires on its own; the status says so.
    devgateway::cron::setSchedulerEnabled(gateway->state(), false);
    const auto status = runTask(connection->cronStatus());
    EXPECT_FALSE(status->enabled);
    EXPECT_FALSE(status->nextWakeAtMs);
    stop.cancel();
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

} // namespace DevGatewaySchedulerTests
