// The task editor's rules without widgets: filling the form from a job, the change reactions,
// the request it builds and the messages of an invalid form.

#include "Vantrel/Tasks/CronJobEditorForm.h"
#include "VantrelProtocol/Json.h"

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;
using Form = CronJobEditorForm;

namespace CronJobEditorFormTests {
namespace {

const QDateTime opened = QDateTime::fromString(QStringLiteral("2025-03-01T08:00:00Z"), Qt::ISODate);

AnyCodable json(const char *text)
{
    return *protocol::Json::parse(QByteArrayView(text));
}

CronJob jobFrom(const char *text)
{
    const auto job = protocol::decode<CronJob>(json(text));
    EXPECT_TRUE(job) << text;
    return job.value_or(CronJob {});
}

CronJob isolatedJob()
{
    return jobFrom(R"({"id":"j1","name":"Daily","enabled":true,"createdAtMs":1,"updatedAtMs":1,
        "schedule":{"kind":"every","everyMs":5400000},"sessionTarget":"isolated","wakeMode":"next-heartbeat",
        "payload":{"kind":"agentTurn","message":"Summarise","thinking":"low","timeoutSeconds":30},
        "delivery":{"mode":"webhook","to":"https://hooks.example/x","bestEffort":true},"agentId":"ops",
        "deleteAfterRun":true,"state":{}})");
}

Form newForm()
{
    Form form(std::nullopt, opened);
    form.hydrateFromJob();
    return form;
}

Form hydrated(const CronJob &job)
{
    Form form(job, opened);
    form.hydrateFromJob();
    return form;
}

AnyCodable::Object build(const Form &form)
{
    const auto result = form.buildPayload();
    EXPECT_TRUE(result.payload) << result.error.toStdString();
    return result.payload.value_or(AnyCodable::Object {});
}

QString errorOf(const Form &form)
{
    const auto result = form.buildPayload();
    EXPECT_FALSE(result.payload);
    return result.error;
}

} // namespace

TEST(CronJobEditorForm, ParsesDurations)
{
    const QList<std::pair<const char *, std::optional<qint64>>> cases {
        { "90s", 90000 },
        { "1.5h", 5400000 },
        { "10M", 600000 },
        { "250ms", 250 },
        { "2d", 172800000 },
        { " 1h\n", 3600000 },
        { "0.5ms", 0 },
        { "10 m", std::nullopt },
        { "10min", std::nullopt },
        { "-5m", std::nullopt },
        { "1e3s", std::nullopt },
        { "", std::nullopt },
        { "0s", std::nullopt },
        { "h", std::nullopt },
        { "99999999999999999999d", std::nullopt },
        { "106751991168d", std::nullopt },
        { "106751991167d", 9223372036828800000LL },
    };
    for (const auto &[text, ms] : cases)
        EXPECT_EQ(Form::parseDurationMs(QString::fromLatin1(text)), ms) << text;
}

TEST(CronJobEditorForm, ANewFormStartsWithTheDefaults)
{
    const Form form = newForm();
    EXPECT_TRUE(form.enabled);
    EXPECT_EQ(form.sessionTarget, CronSessionTarget::main);
    EXPECT_EQ(form.scheduleKind, Form::ScheduleKind::every);
    EXPECT_EQ(form.everyText, QStringLiteral("1h"));
    EXPECT_EQ(form.cronExpr, QStringLiteral("0 9 * * 3"));
    EXPECT_EQ(form.atDate, opened.addSecs(300));
    EXPECT_EQ(form.channel, QStringLiteral("last"));
    EXPECT_EQ(form.deliveryMode, Form::DeliveryChoice::announce);
}

TEST(CronJobEditorForm, TheFirstInvalidFieldIsReported)
{
    Form form = newForm();
    EXPECT_EQ(errorOf(form), QStringLiteral("Name is required."));
    form.name = QStringLiteral("  Stretch ");
    form.everyText = QStringLiteral("soon");
    EXPECT_EQ(errorOf(form), QStringLiteral("Invalid every duration (use 10m, 1h, 1d)."));
    form.everyText = QStringLiteral("0.5ms"); // parses to 0 ms: refused, not sent
    EXPECT_EQ(errorOf(form), QStringLiteral("Invalid every duration (use 10m, 1h, 1d)."));
    form.everyText = QStringLiteral("999999999999999d"); // beyond a 64-bit count: refused, not clamped
    EXPECT_EQ(errorOf(form), QStringLiteral("Invalid every duration (use 10m, 1h, 1d)."));
    form.scheduleKind = Form::ScheduleKind::cron;
    form.cronExpr = QStringLiteral("   ");
    EXPECT_EQ(errorOf(form), QStringLiteral("Cron expression is required."));
    form.cronExpr = QStringLiteral("0 9 * * 3");
    EXPECT_EQ(errorOf(form), QStringLiteral("System event text is required."));
    form.payloadKind = Form::PayloadKind::agentTurn; // set directly: no reaction moves the target
    EXPECT_EQ(errorOf(form),
        QStringLiteral("Main session jobs require systemEvent payloads (switch Session target to isolated)."));
    form.sessionTarget = CronSessionTarget::isolated;
    EXPECT_EQ(errorOf(form), QStringLiteral("Agent message is required."));
    form.agentMessage = QStringLiteral(" Go ");
    const auto payload = build(form);
    EXPECT_EQ(payload.at(QStringLiteral("name")).asString(), QStringLiteral("Stretch"));
    EXPECT_EQ(payload.at(QStringLiteral("schedule")), json(R"({"kind":"cron","expr":"0 9 * * 3"})"));
    EXPECT_EQ(payload.at(QStringLiteral("payload")), json(R"({"kind":"agentTurn","message":"Go"})"));
    EXPECT_EQ(payload.at(QStringLiteral("delivery")), json(R"({"mode":"announce","channel":"last"})"));
    EXPECT_EQ(payload.at(QStringLiteral("sessionTarget")).asString(), QStringLiteral("isolated"));
    EXPECT_EQ(payload.at(QStringLiteral("wakeMode")).asString(), QStringLiteral("now"));
    EXPECT_FALSE(payload.count(QStringLiteral("deleteAfterRun")));
    EXPECT_FALSE(payload.count(QStringLiteral("agentId")));
    EXPECT_FALSE(payload.count(QStringLiteral("description")));
}

TEST(CronJobEditorForm, SystemEventUnderIsolatedIsRefusedOnlyWhenBuiltThatWay)
{
    // Under an isolated target the agent turn is built whatever the kind picker says.
    Form form = newForm();
    form.name = QStringLiteral("n");
    form.sessionTarget = CronSessionTarget::isolated;
    form.payloadKind = Form::PayloadKind::systemEvent;
    form.agentMessage = QStringLiteral("m");
    EXPECT_EQ(build(form).at(QStringLiteral("payload")), json(R"({"kind":"agentTurn","message":"m"})"));
}

TEST(CronJobEditorForm, OneShotAndRepeatingSchedules)
{
    Form form = newForm();
    form.name = QStringLiteral("n");
    form.systemEventText = QStringLiteral("t");
    form.scheduleKind = Form::ScheduleKind::at;
    form.changeAtDate(QDateTime::fromString(QStringLiteral("2025-03-01T09:00:00.700+01:00"), Qt::ISODateWithMs));
    form.deleteAfterRun = true;
    auto payload = build(form);
    EXPECT_EQ(payload.at(QStringLiteral("schedule")), json(R"({"kind":"at","at":"2025-03-01T08:00:00Z"})"));
    EXPECT_EQ(payload.at(QStringLiteral("deleteAfterRun")), AnyCodable(true));
    form.scheduleKind = Form::ScheduleKind::every;
    form.everyText = QStringLiteral("10m");
    payload = build(form);
    EXPECT_EQ(payload.at(QStringLiteral("schedule")), json(R"({"kind":"every","everyMs":600000})"));
    EXPECT_FALSE(payload.count(QStringLiteral("deleteAfterRun")));
    form.scheduleKind = Form::ScheduleKind::cron;
    form.cronTz = QStringLiteral("   ");
    EXPECT_EQ(build(form).at(QStringLiteral("schedule")), json(R"({"kind":"cron","expr":"0 9 * * 3"})"));
}

TEST(CronJobEditorForm, HydratesFromAJob)
{
    const Form form = hydrated(isolatedJob());
    EXPECT_EQ(form.name, QStringLiteral("Daily"));
    EXPECT_EQ(form.agentId, QStringLiteral("ops"));
    EXPECT_EQ(form.sessionTarget, CronSessionTarget::isolated);
    EXPECT_EQ(form.wakeMode, CronWakeMode::nextHeartbeat);
    EXPECT_EQ(form.scheduleKind, Form::ScheduleKind::every);
    EXPECT_EQ(form.everyText, QStringLiteral("2h")); // 90 minutes, shown rounded
    EXPECT_EQ(form.payloadKind, Form::PayloadKind::agentTurn);
    EXPECT_EQ(form.thinking, QStringLiteral("low"));
    EXPECT_EQ(form.timeoutSeconds, QStringLiteral("30"));
    EXPECT_EQ(form.deliveryMode, Form::DeliveryChoice::none); // a webhook shows as none
    EXPECT_TRUE(form.bestEffortDeliver);
    EXPECT_TRUE(form.deleteAfterRun);
}

TEST(CronJobEditorForm, AnEditChangesOnlyWhatTheUserTouched)
{
    Form form = hydrated(isolatedJob());
    auto payload = build(form);
    // The interval shown as "2h" is sent as the job's own 90 minutes.
    EXPECT_EQ(payload.at(QStringLiteral("schedule")), json(R"({"kind":"every","everyMs":5400000})"));
    // The webhook delivery the pickers cannot show is left alone.
    EXPECT_FALSE(payload.count(QStringLiteral("delivery")));
    // An every schedule of a job that had deleteAfterRun stops being deleted.
    EXPECT_EQ(payload.at(QStringLiteral("deleteAfterRun")), AnyCodable(false));
    EXPECT_EQ(payload.at(QStringLiteral("payload")),
        json(R"({"kind":"agentTurn","message":"Summarise","thinking":"low","timeoutSeconds":30})"));

    // Text the user changed is parsed; a delivery control the user changed is sent, and
    // best effort switched off is sent as false to clear it.
    form.everyText = QStringLiteral("3h");
    form.deliveryMode = Form::DeliveryChoice::announce;
    form.bestEffortDeliver = false;
    form.markDeliveryChanged();
    form.agentId = QString();
    payload = build(form);
    EXPECT_EQ(payload.at(QStringLiteral("schedule")), json(R"({"kind":"every","everyMs":10800000})"));
    EXPECT_EQ(payload.at(QStringLiteral("delivery")),
        json(R"({"mode":"announce","channel":"last","to":"https://hooks.example/x","bestEffort":false})"));
    EXPECT_EQ(payload.at(QStringLiteral("agentId")), AnyCodable()); // null clears it
    // Changing the text back to what was shown sends the original interval again.
    form.everyText = QStringLiteral("2h");
    EXPECT_EQ(build(form).at(QStringLiteral("schedule")), json(R"({"kind":"every","everyMs":5400000})"));
}

TEST(CronJobEditorForm, AnUnreadableOneShotTimeIsNotReplaced)
{
    Form form = hydrated(jobFrom(R"({"id":"j1","name":"Rent","enabled":true,"createdAtMs":1,"updatedAtMs":1,
        "schedule":{"kind":"at","at":"next friday"},"sessionTarget":"main","wakeMode":"now",
        "payload":{"kind":"systemEvent","text":"Pay"},"state":{}})"));
    EXPECT_EQ(form.scheduleKind, Form::ScheduleKind::at);
    EXPECT_EQ(form.atDate, opened.addSecs(300));
    EXPECT_FALSE(build(form).count(QStringLiteral("schedule")));
    form.changeAtDate(opened.addDays(1));
    EXPECT_EQ(build(form).at(QStringLiteral("schedule")), json(R"({"kind":"at","at":"2025-03-02T08:00:00Z"})"));

    // A readable time fills the picker and is sent back as it was.
    Form readable = hydrated(jobFrom(R"({"id":"j1","name":"Rent","enabled":true,"createdAtMs":1,"updatedAtMs":1,
        "schedule":{"kind":"at","at":"2025-04-01T07:30:00Z"},"sessionTarget":"main","wakeMode":"now",
        "payload":{"kind":"systemEvent","text":"Pay"},"state":{}})"));
    EXPECT_EQ(build(readable).at(QStringLiteral("schedule")), json(R"({"kind":"at","at":"2025-04-01T07:30:00Z"})"));
}

TEST(CronJobEditorForm, SessionTargetsAndTheirReactions)
{
    // A "session:" target is preserved and sent back, with a delivery only once touched.
    CronJob named = isolatedJob();
    named.sessionTargetRaw = QStringLiteral("session:agent:main:reports");
    Form form = hydrated(named);
    EXPECT_EQ(form.sessionTarget, CronSessionTarget::isolated);
    EXPECT_EQ(form.effectiveSessionTargetRaw(), QStringLiteral("session:agent:main:reports"));
    EXPECT_EQ(build(form).at(QStringLiteral("sessionTarget")).asString(), QStringLiteral("session:agent:main:reports"));
    // Hydration ran no reaction: the preserved target is still there. Picking another target
    // drops it for good, even when the user picks isolated again.
    form.changeSessionTarget(CronSessionTarget::current);
    form.changeSessionTarget(CronSessionTarget::isolated);
    EXPECT_EQ(form.effectiveSessionTargetRaw(), QStringLiteral("isolated"));

    CronJob other = isolatedJob();
    other.sessionTargetRaw = QStringLiteral("elsewhere");
    EXPECT_EQ(hydrated(other).effectiveSessionTargetRaw(), QStringLiteral("isolated"));

    // The reactions: current chooses an agent turn, main a system event again; an agent turn
    // under main moves the target to isolated.
    Form fresh = newForm();
    fresh.changeSessionTarget(CronSessionTarget::current);
    EXPECT_EQ(fresh.payloadKind, Form::PayloadKind::agentTurn);
    fresh.changeSessionTarget(CronSessionTarget::main);
    EXPECT_EQ(fresh.payloadKind, Form::PayloadKind::systemEvent);
    fresh.changePayloadKind(Form::PayloadKind::agentTurn);
    EXPECT_EQ(fresh.sessionTarget, CronSessionTarget::isolated);
    EXPECT_EQ(fresh.payloadKind, Form::PayloadKind::agentTurn);

    // A main-session job with an agent turn opens as it is (no reaction while filling).
    CronJob mainAgent = isolatedJob();
    mainAgent.sessionTargetRaw = QStringLiteral("main");
    mainAgent.delivery.reset();
    const Form opened = hydrated(mainAgent);
    EXPECT_EQ(opened.sessionTarget, CronSessionTarget::main);
    EXPECT_EQ(opened.payloadKind, Form::PayloadKind::agentTurn);
}

TEST(CronJobEditorForm, DeliveryOfIsolatedJobsWithoutOne)
{
    CronJob job = isolatedJob();
    job.delivery.reset();
    const Form form = hydrated(job);
    EXPECT_EQ(form.deliveryMode, Form::DeliveryChoice::announce);
    // A main job moved to isolated states its delivery.
    CronJob mainJob = jobFrom(R"({"id":"j1","name":"n","enabled":true,"createdAtMs":1,"updatedAtMs":1,
        "schedule":{"kind":"every","everyMs":60000},"sessionTarget":"main","wakeMode":"now",
        "payload":{"kind":"systemEvent","text":"t"},"state":{}})");
    Form moved = hydrated(mainJob);
    moved.changeSessionTarget(CronSessionTarget::isolated);
    moved.agentMessage = QStringLiteral("m");
    EXPECT_EQ(build(moved).at(QStringLiteral("delivery")), json(R"({"mode":"announce","channel":"last"})"));
    // A none delivery hydrates and saves as none once touched.
    CronJob none = isolatedJob();
    none.delivery = CronDelivery { CronDeliveryMode::none, {}, {}, {} };
    Form noneForm = hydrated(none);
    noneForm.markDeliveryChanged();
    EXPECT_EQ(build(noneForm).at(QStringLiteral("delivery")), json(R"({"mode":"none"})"));
}

TEST(CronJobEditorForm, TimeoutTexts)
{
    const QList<std::pair<const char *, std::optional<qint64>>> cases {
        { "30", 30 },
        { " 30", std::nullopt },
        { "abc", std::nullopt },
        { "+30", 30 },
        { "0", std::nullopt },
        { "-5", std::nullopt },
        { "99999999999999999999", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto &[text, seconds] : cases) {
        Form form = newForm();
        form.name = QStringLiteral("n");
        form.sessionTarget = CronSessionTarget::isolated;
        form.agentMessage = QStringLiteral("m");
        form.timeoutSeconds = QString::fromLatin1(text);
        const auto payload = build(form).at(QStringLiteral("payload")).asObject();
        const auto it = payload.find(QStringLiteral("timeoutSeconds"));
        EXPECT_EQ(it == payload.end() ? std::nullopt : std::optional<qint64>(it->second.asInteger()), seconds) << text;
    }
}

TEST(CronJobEditorForm, ChannelChoices)
{
    Form form = newForm();
    const QStringList gateway { QStringLiteral("whatsapp"), QStringLiteral("telegram") };
    form.channel = QStringLiteral("signal");
    EXPECT_EQ(form.channelOptions(gateway),
        (QStringList { QStringLiteral("last"), QStringLiteral("whatsapp"), QStringLiteral("telegram"),
            QStringLiteral("signal") }));
    form.channel = QStringLiteral(" telegram ");
    EXPECT_EQ(form.channelOptions(gateway),
        (QStringList { QStringLiteral("last"), QStringLiteral("whatsapp"), QStringLiteral("telegram") }));
    form.channel = QStringLiteral("  ");
    EXPECT_EQ(form.channelOptions({ QStringLiteral("last"), QStringLiteral("a"), QStringLiteral("a") }),
        (QStringList { QStringLiteral("last"), QStringLiteral("a") }));
}

TEST(CronJobEditorForm, RawValuesOfThePickers)
{
    EXPECT_EQ(Form::scheduleKindFromRaw(QStringLiteral("cron")), Form::ScheduleKind::cron);
    EXPECT_FALSE(Form::scheduleKindFromRaw(QStringLiteral("Cron")));
    EXPECT_EQ(Form::payloadKindFromRaw(QStringLiteral("agentTurn")), Form::PayloadKind::agentTurn);
    EXPECT_EQ(Form::deliveryChoiceFromRaw(QStringLiteral("none")), Form::DeliveryChoice::none);
    EXPECT_FALSE(Form::deliveryChoiceFromRaw(QStringLiteral("webhook")));
}

} // namespace CronJobEditorFormTests
