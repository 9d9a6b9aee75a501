// The scheduler's job, run-log and event records: strict reading, writing back, and the few
// derived values.

#include "Vantrel/Connection/CronModels.h"
#include "VantrelProtocol/Json.h"

#include <gtest/gtest.h>

namespace CronModelsTests {

using namespace vantrel;
using protocol::AnyCodable;

namespace {

AnyCodable json(const QString &text)
{
    const auto value = protocol::Json::parse(text.toUtf8());
    EXPECT_TRUE(value) << text.toStdString();
    return value.value_or(AnyCodable());
}

// A valid job with one member replaced (or removed when `value` is empty).
QString jobWith(const QString &key, const QString &value)
{
    QMap<QString, QString> members {
        { QStringLiteral("id"), QStringLiteral("\"j1\"") },
        { QStringLiteral("name"), QStringLiteral("\"Daily\"") },
        { QStringLiteral("enabled"), QStringLiteral("true") },
        { QStringLiteral("createdAtMs"), QStringLiteral("1") },
        { QStringLiteral("updatedAtMs"), QStringLiteral("2") },
        { QStringLiteral("schedule"), QStringLiteral(R"({"kind":"every","everyMs":60000})") },
        { QStringLiteral("sessionTarget"), QStringLiteral("\"main\"") },
        { QStringLiteral("wakeMode"), QStringLiteral("\"now\"") },
        { QStringLiteral("payload"), QStringLiteral(R"({"kind":"systemEvent","text":"hi"})") },
        { QStringLiteral("state"), QStringLiteral("{}") },
    };
    if (value.isEmpty())
        members.remove(key);
    else
        members[key] = value;
    QStringList parts;
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        parts.append(QStringLiteral("\"%1\":%2").arg(it.key(), it.value()));
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

struct DecodeCase
{
    const char *name;
    QString input;
    bool decodes;
    const char *message = nullptr; // the fixed failure text, when there is one
};

} // namespace

TEST(CronModels, JobsDecodeOrFail)
{
    const QList<DecodeCase> cases {
        { "valid", jobWith({}, {}), true },
        { "no state", jobWith(QStringLiteral("state"), {}), false },
        { "null name", jobWith(QStringLiteral("name"), QStringLiteral("null")), false },
        { "name a number", jobWith(QStringLiteral("name"), QStringLiteral("3")), false },
        { "empty name", jobWith(QStringLiteral("name"), QStringLiteral("\"\"")), true },
        { "null delivery", jobWith(QStringLiteral("delivery"), QStringLiteral("null")), true },
        { "unknown wake mode", jobWith(QStringLiteral("wakeMode"), QStringLiteral("\"later\"")), false },
        { "next-heartbeat", jobWith(QStringLiteral("wakeMode"), QStringLiteral("\"next-heartbeat\"")), true },
        { "unknown delivery mode", jobWith(QStringLiteral("delivery"), QStringLiteral(R"({"mode":"email"})")), false },
        { "webhook delivery", jobWith(QStringLiteral("delivery"), QStringLiteral(R"({"mode":"webhook"})")), true },
        { "any session target", jobWith(QStringLiteral("sessionTarget"), QStringLiteral("\"session:abc\"")), true },
        { "float createdAtMs", jobWith(QStringLiteral("createdAtMs"), QStringLiteral("1.5")), false },
        { "at kind with text",
            jobWith(QStringLiteral("schedule"), QStringLiteral(R"({"kind":"at","at":"2025-03-01T08:00:00Z"})")), true },
        { "at from atMs", jobWith(QStringLiteral("schedule"), QStringLiteral(R"({"kind":"at","at":"  ","atMs":1000})")),
            true },
        { "at text wins over bad atMs",
            jobWith(QStringLiteral("schedule"), QStringLiteral(R"({"kind":"at","at":"x","atMs":"no"})")), true },
        { "at missing", jobWith(QStringLiteral("schedule"), QStringLiteral(R"({"kind":"at"})")), false,
            "Missing schedule.at" },
        { "at empty, no atMs", jobWith(QStringLiteral("schedule"), QStringLiteral(R"({"kind":"at","at":""})")), false,
            "Missing schedule.at" },
        { "kind At", jobWith(QStringLiteral("schedule"), QStringLiteral(R"({"kind":"At","at":"x"})")), false,
            "Unknown schedule kind: At" },
        { "every without everyMs", jobWith(QStringLiteral("schedule"), QStringLiteral(R"({"kind":"every"})")), false },
        { "cron without expr", jobWith(QStringLiteral("schedule"), QStringLiteral(R"({"kind":"cron","tz":"UTC"})")),
            false },
        { "system event without text", jobWith(QStringLiteral("payload"), QStringLiteral(R"({"kind":"systemEvent"})")),
            false },
        { "payload kind agent", jobWith(QStringLiteral("payload"), QStringLiteral(R"({"kind":"agent","message":"m"})")),
            false, "Unknown payload kind: agent" },
        { "agent turn timeout as text",
            jobWith(QStringLiteral("payload"),
                QStringLiteral(R"({"kind":"agentTurn","message":"m","timeoutSeconds":"30"})")),
            false },
    };
    for (const DecodeCase &c : cases) {
        protocol::DecodingError error;
        const auto job = protocol::decode<CronJob>(json(c.input), &error);
        EXPECT_EQ(job.has_value(), c.decodes) << c.name;
        if (c.message) {
            EXPECT_EQ(error.message, QString::fromUtf8(c.message)) << c.name;
        }
    }
}

TEST(CronModels, UnionsReadAndWriteBack)
{
    struct Case
    {
        const char *name;
        const char *schedule;
        const char *written; // what encoding writes
    };
    const QList<Case> schedules {
        { "at keeps its text", R"({"kind":"at","at":" 2025-03-01T08:00:00Z ","atMs":5})",
            R"({"at":" 2025-03-01T08:00:00Z ","kind":"at"})" },
        { "at from atMs", R"({"kind":"at","atMs":1001})", R"({"at":"1970-01-01T00:00:01Z","kind":"at"})" },
        { "every without anchor", R"({"kind":"every","everyMs":5})", R"({"everyMs":5,"kind":"every"})" },
        { "every with anchor", R"({"kind":"every","everyMs":5,"anchorMs":7})",
            R"({"anchorMs":7,"everyMs":5,"kind":"every"})" },
        { "cron with zone", R"({"kind":"cron","expr":"0 9 * * 3","tz":"UTC"})",
            R"({"expr":"0 9 * * 3","kind":"cron","tz":"UTC"})" },
    };
    for (const Case &c : schedules) {
        const auto schedule = protocol::decode<CronSchedule>(json(QString::fromUtf8(c.schedule)));
        ASSERT_TRUE(schedule) << c.name;
        EXPECT_EQ(protocol::encode(*schedule), json(QString::fromUtf8(c.written))) << c.name;
    }

    const auto provider = protocol::decode<CronPayload>(
        json(QStringLiteral(R"({"kind":"agentTurn","message":"m","provider":"telegram"})")));
    ASSERT_TRUE(provider && provider->agentTurn());
    EXPECT_EQ(provider->agentTurn()->channel, QStringLiteral("telegram"));
    EXPECT_EQ(protocol::encode(*provider),
        json(QStringLiteral(R"({"kind":"agentTurn","message":"m","channel":"telegram"})")));
    const auto both = protocol::decode<CronPayload>(
        json(QStringLiteral(R"({"kind":"agentTurn","message":"m","provider":"a","channel":"b"})")));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->agentTurn()->channel, QStringLiteral("b"));
    EXPECT_EQ(both->text(), QStringLiteral("m"));
}

TEST(CronModels, AJobWritesItsFourteenKeysAndReadsBackEqual)
{
    const auto job = protocol::decode<CronJob>(json(jobWith(
        QStringLiteral("delivery"), QStringLiteral(R"({"mode":"announce","channel":"telegram","bestEffort":true})"))));
    ASSERT_TRUE(job);
    const AnyCodable written = protocol::encode(*job);
    EXPECT_FALSE(written.find(QStringLiteral("agentId")));
    EXPECT_FALSE(written.find(QStringLiteral("description")));
    EXPECT_EQ(written.find(QStringLiteral("sessionTarget"))->asString(), QStringLiteral("main"));
    EXPECT_EQ(*written.find(QStringLiteral("state")), json(QStringLiteral("{}")));
    EXPECT_EQ(protocol::decode<CronJob>(written), job);

    CronJob changed = *job;
    changed.state.lastRunAtMs = 5;
    EXPECT_NE(changed, *job);
}

TEST(CronModels, RunEntriesAndEvents)
{
    const auto entry = protocol::decode<CronRunLogEntry>(
        json(QStringLiteral(R"({"ts":42,"jobId":"abc","action":"finished","status":"ok"})")));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->id(), QStringLiteral("abc-42"));
    EXPECT_FALSE(protocol::decode<CronRunLogEntry>(json(QStringLiteral(R"({"jobId":"abc","action":"x"})"))));
    const auto event = protocol::decode<CronEvent>(
        json(QStringLiteral(R"({"jobId":"a","action":"finished","durationMs":3,"summary":"s"})")));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->durationMs, 3);
    EXPECT_EQ(protocol::encode(*event),
        json(QStringLiteral(R"({"jobId":"a","action":"finished","durationMs":3,"summary":"s"})")));
}

TEST(CronModels, DisplayNameAndTranscriptKey)
{
    CronJob job;
    job.id = QStringLiteral("j1");
    job.name = QStringLiteral(" \n ");
    EXPECT_EQ(job.displayName(), QStringLiteral("Untitled job"));
    job.name = QStringLiteral("  Daily \n");
    EXPECT_EQ(job.displayName(), QStringLiteral("Daily"));

    const QList<std::pair<QString, std::optional<QString>>> targets {
        { QStringLiteral("main"), std::nullopt },
        { QStringLiteral("isolated"), QStringLiteral("cron:j1") },
        { QStringLiteral("current"), QStringLiteral("cron:j1") },
        { QStringLiteral("session:abc"), QStringLiteral("abc") },
        { QStringLiteral("session:"), QString() },
        { QStringLiteral("Main"), QStringLiteral("cron:j1") },
    };
    for (const auto &[target, key] : targets) {
        job.sessionTargetRaw = target;
        EXPECT_EQ(job.transcriptSessionKey(), key) << target.toStdString();
    }
}

TEST(CronModels, AtDatesNeedTheFullInternetShape)
{
    const auto utc
        = [](const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs); };
    EXPECT_EQ(
        CronSchedule::parseAtDate(QStringLiteral("2025-03-01T10:00:00.250+01:00")), utc("2025-03-01T09:00:00.250Z"));
    EXPECT_EQ(CronSchedule::parseAtDate(QStringLiteral("  2025-03-01T08:00:00Z \n")), utc("2025-03-01T08:00:00Z"));
    for (const char *refused : { "", "   ", "2025-03-01", "2025-03-01T08:00Z", "2025-03-01T08:00:00",
             "2025-03-01 08:00:00Z", "tomorrow", "2025-13-01T08:00:00Z" })
        EXPECT_FALSE(CronSchedule::parseAtDate(QString::fromLatin1(refused))) << refused;

    EXPECT_EQ(CronSchedule::formatAtDate(utc("2025-03-01T08:00:00.999Z")), QStringLiteral("2025-03-01T08:00:00Z"));
    EXPECT_EQ(CronSchedule::formatAtDate(utc("2025-03-01T09:00:00.500+01:00")), QStringLiteral("2025-03-01T08:00:00Z"));
}

} // namespace CronModelsTests
