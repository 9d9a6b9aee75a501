#include "VantrelKit/NodeCommands/VantrelCommandFamilies.h"
#include "VantrelKit/NodeCommands/VantrelDateRangeLimitParams.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>

using namespace vantrel;
using vantrel::protocol::decodeJson;
using vantrel::protocol::encodeJson;
using vantrel::protocol::enumFromRaw;
using vantrel::protocol::rawValue;

namespace {

// One codec case: the JSON read as `Record`, and what it writes back (null: must not decode).
struct NodeCommandFamiliesCodecCase
{
    const char *json;
    const char *encoded; // nullptr: decoding fails
};

template<typename Record>
void nodeCommandFamiliesCheckCodec(const char *name, std::initializer_list<NodeCommandFamiliesCodecCase> cases)
{
    for (const NodeCommandFamiliesCodecCase &c : cases) {
        const std::optional<Record> record = decodeJson<Record>(QByteArray(c.json));
        if (!c.encoded) {
            EXPECT_FALSE(record) << name << ": " << c.json;
            continue;
        }
        ASSERT_TRUE(record) << name << ": " << c.json;
        // Key order is not part of the wire form: compared as JSON objects.
        EXPECT_EQ(QJsonDocument::fromJson(encodeJson(*record)), QJsonDocument::fromJson(QByteArray(c.encoded)))
            << name << ": " << c.json << " wrote " << encodeJson(*record).constData();
        // What was written reads back as the same record.
        EXPECT_EQ(decodeJson<Record>(encodeJson(*record)), record) << name;
    }
}

} // namespace

TEST(NodeCommandFamilies, EveryFamilyHasItsPrefixCapabilityAndCommands)
{
    struct Expected
    {
        VantrelCommandFamily family;
        const char *prefix;
        std::optional<VantrelCapability> capability;
        std::vector<const char *> names;
        QStringList commands() const
        {
            QStringList list;
            for (const char *name : names)
                list.append(QString::fromUtf8(name));
            return list;
        }
    };
    using C = VantrelCapability;
    const Expected table[] = {
        { VantrelCommandFamily::canvas, "canvas.", C::canvas,
            { "canvas.present", "canvas.hide", "canvas.navigate", "canvas.eval", "canvas.snapshot" } },
        { VantrelCommandFamily::canvasA2UI, "canvas.a2ui.", C::canvas,
            { "canvas.a2ui.push", "canvas.a2ui.pushJSONL", "canvas.a2ui.reset" } },
        { VantrelCommandFamily::system, "system.", std::nullopt,
            { "system.run", "system.run.prepare", "system.which", "system.notify", "system.execApprovals.get",
                "system.execApprovals.set" } },
        { VantrelCommandFamily::talk, "talk.", std::nullopt,
            { "talk.ptt.start", "talk.ptt.stop", "talk.ptt.cancel", "talk.ptt.once" } },
        { VantrelCommandFamily::chat, "chat.", std::nullopt, { "chat.push" } },
        { VantrelCommandFamily::camera, "camera.", C::camera, { "camera.list", "camera.snap", "camera.clip" } },
        { VantrelCommandFamily::photos, "photos.", C::photos, { "photos.latest" } },
        { VantrelCommandFamily::screen, "screen.", C::screen, { "screen.record" } },
        { VantrelCommandFamily::location, "location.", C::location, { "location.get" } },
        { VantrelCommandFamily::browser, "browser.", C::browser, { "browser.proxy" } },
        { VantrelCommandFamily::device, "device.", C::device, { "device.status", "device.info" } },
        { VantrelCommandFamily::contacts, "contacts.", C::contacts, { "contacts.search", "contacts.add" } },
        { VantrelCommandFamily::calendar, "calendar.", C::calendar, { "calendar.events", "calendar.add" } },
        { VantrelCommandFamily::reminders, "reminders.", C::reminders, { "reminders.list", "reminders.add" } },
        { VantrelCommandFamily::motion, "motion.", C::motion, { "motion.activity", "motion.pedometer" } },
        { VantrelCommandFamily::watch, "watch.", C::watch, { "watch.status", "watch.notify" } },
    };
    ASSERT_EQ(VantrelCommandFamilies::all().size(), qsizetype(std::size(table)));
    for (const Expected &e : table) {
        const VantrelCommandFamilyInfo &info = VantrelCommandFamilies::info(e.family);
        EXPECT_EQ(info.family, e.family);
        EXPECT_EQ(info.prefix, QString::fromUtf8(e.prefix));
        EXPECT_EQ(info.capability, e.capability) << e.prefix;
        EXPECT_EQ(info.commands, e.commands()) << e.prefix;
        for (const QString &command : e.commands()) {
            EXPECT_TRUE(command.startsWith(info.prefix)) << command.toStdString();
            EXPECT_EQ(VantrelCommandFamilies::familyOf(command), e.family) << command.toStdString();
            // Exact and case-sensitive.
            EXPECT_FALSE(VantrelCommandFamilies::familyOf(command + QLatin1Char(' ')));
            QString capital = command;
            capital[0] = capital.at(0).toUpper();
            EXPECT_FALSE(VantrelCommandFamilies::familyOf(capital));
        }
    }
    EXPECT_FALSE(VantrelCommandFamilies::familyOf(QStringLiteral("contacts.delete")));
    EXPECT_FALSE(VantrelCommandFamilies::familyOf(QStringLiteral("voiceWake.start")));
}

TEST(NodeCommandFamilies, CommandEnumerationsConvertByTheirWireStrings)
{
    EXPECT_EQ(enumFromRaw<VantrelCanvasCommand>(QStringLiteral("canvas.eval")), VantrelCanvasCommand::evalJS);
    EXPECT_EQ(rawValue(VantrelSystemCommand::runPrepare), QStringLiteral("system.run.prepare"));
    EXPECT_EQ(enumFromRaw<VantrelSystemCommand>(QStringLiteral("system.execApprovals.get")),
        VantrelSystemCommand::execApprovalsGet);
    EXPECT_FALSE(enumFromRaw<VantrelSystemCommand>(QStringLiteral("system.execapprovals.get")));
    EXPECT_FALSE(enumFromRaw<VantrelTalkCommand>(QStringLiteral("Talk.ptt.start")));
    EXPECT_EQ(enumFromRaw<VantrelChatCommand>(QStringLiteral("chat.push")), VantrelChatCommand::push);
    EXPECT_FALSE(enumFromRaw<VantrelPhotosCommand>(QStringLiteral("photos.latest ")));
    EXPECT_EQ(rawValue(VantrelReminderStatusFilter::all), QStringLiteral("all"));
    EXPECT_EQ(rawValue(VantrelNotificationDelivery::autoDelivery), QStringLiteral("auto"));
    EXPECT_EQ(rawValue(VantrelWatchRisk::medium), QStringLiteral("medium"));
}

TEST(NodeCommandRecords, System)
{
    checkCodec<VantrelSystemRunParams>("run",
        { { "{}", nullptr }, { R"({"command":[]})", R"({"command":[]})" },
            { R"({"command":["ls","-l"],"cwd":null,"extra":1})", R"({"command":["ls","-l"]})" },
            { R"({"command":["env"],"rawCommand":"env","cwd":"/tmp","env":{"A":"1"},"timeoutMs":5000,)"
              R"("needsScreenRecording":false,"agentId":"main","sessionKey":"s","approved":true,)"
              R"("approvalDecision":"allow-once"})",
                R"({"command":["env"],"rawCommand":"env","cwd":"/tmp","env":{"A":"1"},"timeoutMs":5000,)"
                R"("needsScreenRecording":false,"agentId":"main","sessionKey":"s","approved":true,)"
                R"("approvalDecision":"allow-once"})" },
            { R"({"command":["ls"],"timeoutMs":2.0})", R"({"command":["ls"],"timeoutMs":2})" },
            { R"({"command":["ls"],"timeoutMs":2.5})", nullptr }, { R"({"command":"ls"})", nullptr },
            { R"({"command":["ls"],"env":{"A":1}})", nullptr } });
    checkCodec<VantrelSystemWhichParams>(
        "which", { { R"({"bins":["git"," node "]})", R"({"bins":["git"," node "]})" }, { "{}", nullptr } });
    checkCodec<VantrelSystemNotifyParams>("notify",
        { { R"({"title":"","body":""})", R"({"title":"","body":""})" }, { R"({"title":"t"})", nullptr },
            { R"({"title":"t","body":"b","sound":"","priority":"timeSensitive","delivery":"auto"})",
                R"({"title":"t","body":"b","sound":"","priority":"timeSensitive","delivery":"auto"})" },
            { R"({"title":"t","body":"b","priority":"urgent"})", nullptr },
            { R"({"title":"t","body":"b","delivery":"Overlay"})", nullptr },
            { R"({"title":"t","body":"b","priority":null})", R"({"title":"t","body":"b"})" } });
}

TEST(NodeCommandRecords, TalkAndChat)
{
    checkCodec<VantrelTalkPTTStartPayload>(
        "start", { { R"({"captureId":"c"})", R"({"captureId":"c"})" }, { "{}", nullptr } });
    checkCodec<VantrelTalkPTTStopPayload>("stop",
        { { R"({"captureId":"c","status":"done"})", R"({"captureId":"c","status":"done"})" },
            { R"({"captureId":"c","transcript":"hi","status":"done"})",
                R"({"captureId":"c","transcript":"hi","status":"done"})" },
            { R"({"captureId":"c"})", nullptr } });
    checkCodec<VantrelChatPushParams>("push",
        { { R"({"text":"hi"})", R"({"text":"hi"})" }, { R"({"speak":true})", nullptr },
            { R"({"text":"hi","speak":false})", R"({"text":"hi","speak":false})" } });
    checkCodec<VantrelChatPushPayload>("pushed", { { "{}", "{}" }, { R"({"messageId":null})", "{}" } });
}

TEST(NodeCommandRecords, Photos)
{
    checkCodec<VantrelPhotosLatestParams>("latest",
        { { "{}", "{}" }, { R"({"limit":3,"maxWidth":800,"quality":1})", R"({"limit":3,"maxWidth":800,"quality":1})" },
            { R"({"limit":"3"})", nullptr } });
    checkCodec<VantrelPhotosLatestPayload>("photos",
        { { R"({"photos":[]})", R"({"photos":[]})" }, { "{}", nullptr },
            { R"({"photos":[{"format":"jpeg","base64":"AA==","width":2,"height":1}]})",
                R"({"photos":[{"format":"jpeg","base64":"AA==","width":2,"height":1}]})" },
            { R"({"photos":[{"format":"jpeg","base64":"AA==","width":2.5,"height":1}]})", nullptr } });
    // Integers are written without a fraction.
    EXPECT_TRUE(encodeJson(VantrelPhotosLatestParams { 3, 800, 0.5 }).contains(R"("limit":3,)"));
    const auto quality = decodeJson<VantrelPhotosLatestParams>(QByteArray(R"({"quality":1})"));
    ASSERT_TRUE(quality);
    EXPECT_EQ(quality->quality, 1.0);
}

TEST(NodeCommandRecords, Contacts)
{
    const char *contact = R"({"identifier":"1","displayName":"A B","givenName":"A","familyName":"B",)"
                          R"("organizationName":"","phoneNumbers":[],"emails":["a@b"]})";
    checkCodec<VantrelContactsSearchParams>("search",
        { { "{}", "{}" }, { R"({"query":"","limit":-1})", R"({"query":"","limit":-1})" },
            { R"({"limit":"5"})", nullptr } });
    checkCodec<VantrelContactsAddParams>("add",
        { { "{}", "{}" }, { R"({"phoneNumbers":[]})", R"({"phoneNumbers":[]})" },
            { R"({"phoneNumbers":"123"})", nullptr }, { R"({"givenName":null})", "{}" } });
    const QByteArray search = QByteArray(R"({"contacts":[)") + contact + "]}";
    checkCodec<VantrelContactsSearchPayload>(
        "found", { { search.constData(), search.constData() }, { R"({"contacts":[]})", R"({"contacts":[]})" } });
    checkCodec<VantrelContactPayload>("contact",
        { { R"({"identifier":"1","displayName":"","givenName":"","familyName":"","phoneNumbers":[],"emails":[]})",
            nullptr } });
    EXPECT_NE(VantrelContactsAddParams {}, (VantrelContactsAddParams { {}, {}, {}, {}, QStringList {}, {} }));
}

TEST(NodeCommandRecords, CalendarAndDateRange)
{
    checkCodec<VantrelDateRangeLimitParams>("range",
        { { "{}", "{}" },
            { R"({"startISO":"2026-01-01T00:00:00Z","endISO":"x","limit":10})",
                R"({"startISO":"2026-01-01T00:00:00Z","endISO":"x","limit":10})" } });
    checkCodec<VantrelCalendarAddParams>("add",
        { { R"({"title":"t","startISO":"s","endISO":"e","isAllDay":false})",
              R"({"title":"t","startISO":"s","endISO":"e","isAllDay":false})" },
            { R"({"title":"t","startISO":"s"})", nullptr } });
    checkCodec<VantrelCalendarEventsPayload>("events",
        { { R"({"events":[{"identifier":"i","title":"t","startISO":"s","endISO":"e","isAllDay":true}]})",
              R"({"events":[{"identifier":"i","title":"t","startISO":"s","endISO":"e","isAllDay":true}]})" },
            { R"({"events":[{"identifier":"i","title":"t","startISO":"s","endISO":"e"}]})", nullptr } });
    checkCodec<VantrelCalendarAddPayload>("added",
        { { R"({"event":{"identifier":"i","title":"t","startISO":"s","endISO":"e","isAllDay":false,"location":"L"}})",
            R"({"event":{"identifier":"i","title":"t","startISO":"s","endISO":"e","isAllDay":false,"location":"L"}})" } });
}

TEST(NodeCommandRecords, Reminders)
{
    checkCodec<VantrelRemindersListParams>("list",
        { { "{}", "{}" }, { R"({"status":"all","limit":5})", R"({"status":"all","limit":5})" },
            { R"({"status":"Completed"})", nullptr }, { R"({"status":1})", nullptr } });
    checkCodec<VantrelRemindersAddParams>(
        "add", { { R"({"title":"t","listName":"L"})", R"({"title":"t","listName":"L"})" }, { "{}", nullptr } });
    checkCodec<VantrelRemindersListPayload>("reminders",
        { { R"({"reminders":[{"identifier":"i","title":"t","completed":false}]})",
            R"({"reminders":[{"identifier":"i","title":"t","completed":false}]})" } });
    checkCodec<VantrelRemindersAddPayload>("added", { { R"({"reminder":{"identifier":"i","title":"t"}})", nullptr } });
}

TEST(NodeCommandRecords, Motion)
{
    const char *entry = R"({"startISO":"s","endISO":"e","confidence":"high","isWalking":true,"isRunning":true,)"
                        R"("isCycling":false,"isAutomotive":false,"isStationary":false,"isUnknown":false})";
    const QByteArray activities = QByteArray(R"({"activities":[)") + entry + "]}";
    checkCodec<VantrelMotionActivityPayload>("activity",
        { { activities.constData(), activities.constData() },
            { R"({"activities":[{"startISO":"s","endISO":"e","confidence":"c","isWalking":true,"isRunning":false,)"
              R"("isCycling":false,"isAutomotive":false,"isStationary":false}]})",
                nullptr } });
    checkCodec<VantrelPedometerParams>("pedometer", { { "{}", "{}" } });
    checkCodec<VantrelPedometerPayload>("steps",
        { { R"({"startISO":"s","endISO":"e"})", R"({"startISO":"s","endISO":"e"})" },
            { R"({"startISO":"s","endISO":"e","distanceMeters":12.5,"steps":10})",
                R"({"startISO":"s","endISO":"e","steps":10,"distanceMeters":12.5})" },
            { R"({"startISO":"s","endISO":"e","steps":1.5})", nullptr }, { R"({"startISO":"s"})", nullptr } });
}

TEST(NodeCommandRecords, Watch)
{
    checkCodec<VantrelWatchNotifyParams>("notify",
        { { R"({"title":"t","body":"b"})", R"({"title":"t","body":"b"})" },
            { R"({"title":"t","body":"b","actions":[]})", R"({"title":"t","body":"b","actions":[]})" },
            { R"({"title":"t","body":"b","risk":"high","priority":"timeSensitive","expiresAtMs":5,)"
              R"("actions":[{"id":"a","label":"A"}]})",
                R"({"title":"t","body":"b","priority":"timeSensitive","expiresAtMs":5,"risk":"high",)"
                R"("actions":[{"id":"a","label":"A"}]})" },
            { R"({"title":"t","body":"b","risk":"critical"})", nullptr },
            { R"({"title":"t","body":"b","risk":"HIGH"})", nullptr },
            { R"({"title":"t","body":"b","priority":"timesensitive"})", nullptr },
            { R"({"title":"t","body":"b","actions":[{"id":"a"}]})", nullptr } });
    checkCodec<VantrelWatchStatusPayload>("status",
        { { R"({"supported":false,"paired":false,"appInstalled":false,"reachable":false,"activationState":"x"})",
              R"({"supported":false,"paired":false,"appInstalled":false,"reachable":false,"activationState":"x"})" },
            { R"({"supported":false})", nullptr } });
    checkCodec<VantrelWatchNotifyPayload>("notified",
        { { R"({"deliveredImmediately":false,"queuedForDelivery":false,"transport":"none"})",
            R"({"deliveredImmediately":false,"queuedForDelivery":false,"transport":"none"})" } });
}
