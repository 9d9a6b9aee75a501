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
    EXPECT_FALSE(VantrelCommandFamilies::familyOf(QStringLiteral("device.reboot")));
    EXPECT_FALSE(VantrelCommandFamilies::familyOf(QStringLiteral("browser.open")));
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
    nodeCommandFamiliesCheckCodec<VantrelSystemRunParams>("run",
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
    nodeCommandFamiliesCheckCodec<VantrelSystemWhichParams>(
        "which", { { R"({"bins":["git"," node "]})", R"({"bins":["git"," node "]})" }, { "{}", nullptr } });
    nodeCommandFamiliesCheckCodec<VantrelSystemNotifyParams>("notify",
        { { R"({"title":"","body":""})", R"({"title":"","body":""})" }, { R"({"title":"t"})", nullptr },
            { R"({"title":"t","body":"b","sound":"","priority":"timeSensitive","delivery":"auto"})",
                R"({"title":"t","body":"b","sound":"","priority":"timeSensitive","delivery":"auto"})" },
            { R"({"title":"t","body":"b","priority":"urgent"})", nullptr },
            { R"({"title":"t","body":"b","delivery":"Overlay"})", nullptr },
            { R"({"title":"t","body":"b","priority":null})", R"({"title":"t","body":"b"})" } });
}

TEST(NodeCommandRecords, TalkAndChat)
{
    nodeCommandFamiliesCheckCodec<VantrelTalkPTTStartPayload>(
        "start", { { R"({"captureId":"c"})", R"({"captureId":"c"})" }, { "{}", nullptr } });
    nodeCommandFamiliesCheckCodec<VantrelTalkPTTStopPayload>("stop",
        { { R"({"captureId":"c","status":"done"})", R"({"captureId":"c","status":"done"})" },
            { R"({"captureId":"c","transcript":"hi","status":"done"})",
                R"({"captureId":"c","transcript":"hi","status":"done"})" },
            { R"({"captureId":"c"})", nullptr } });
    nodeCommandFamiliesCheckCodec<VantrelChatPushParams>("push",
        { { R"({"text":"hi"})", R"({"text":"hi"})" }, { R"({"speak":true})", nullptr },
            { R"({"text":"hi","speak":false})", R"({"text":"hi","speak":false})" } });
    nodeCommandFamiliesCheckCodec<VantrelChatPushPayload>(
        "pushed", { { "{}", "{}" }, { R"({"messageId":null})", "{}" } });
}

TEST(NodeCommandRecords, Photos)
{
    nodeCommandFamiliesCheckCodec<VantrelPhotosLatestParams>("latest",
        { { "{}", "{}" }, { R"({"limit":3,"maxWidth":800,"quality":1})", R"({"limit":3,"maxWidth":800,"quality":1})" },
            { R"({"limit":"3"})", nullptr } });
    nodeCommandFamiliesCheckCodec<VantrelPhotosLatestPayload>("photos",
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
    nodeCommandFamiliesCheckCodec<VantrelContactsSearchParams>("search",
        { { "{}", "{}" }, { R"({"query":"","limit":-1})", R"({"query":"","limit":-1})" },
            { R"({"limit":"5"})", nullptr } });
    nodeCommandFamiliesCheckCodec<VantrelContactsAddParams>("add",
        { { "{}", "{}" }, { R"({"phoneNumbers":[]})", R"({"phoneNumbers":[]})" },
            { R"({"phoneNumbers":"123"})", nullptr }, { R"({"givenName":null})", "{}" } });
    const QByteArray search = QByteArray(R"({"contacts":[)") + contact + "]}";
    nodeCommandFamiliesCheckCodec<VantrelContactsSearchPayload>(
        "found", { { search.constData(), search.constData() }, { R"({"contacts":[]})", R"({"contacts":[]})" } });
    nodeCommandFamiliesCheckCodec<VantrelContactPayload>("contact",
        { { R"({"identifier":"1","displayName":"","givenName":"","familyName":"","phoneNumbers":[],"emails":[]})",
            nullptr } });
    EXPECT_NE(VantrelContactsAddParams {}, (VantrelContactsAddParams { {}, {}, {}, {}, QStringList {}, {} }));
}

TEST(NodeCommandRecords, CalendarAndDateRange)
{
    nodeCommandFamiliesCheckCodec<VantrelDateRangeLimitParams>("range",
        { { "{}", "{}" },
            { R"({"startISO":"2026-01-01T00:00:00Z","endISO":"x","limit":10})",
                R"({"startISO":"2026-01-01T00:00:00Z","endISO":"x","limit":10})" } });
    nodeCommandFamiliesCheckCodec<VantrelCalendarAddParams>("add",
        { { R"({"title":"t","startISO":"s","endISO":"e","isAllDay":false})",
              R"({"title":"t","startISO":"s","endISO":"e","isAllDay":false})" },
            { R"({"title":"t","startISO":"s"})", nullptr } });
    nodeCommandFamiliesCheckCodec<VantrelCalendarEventsPayload>("events",
        { { R"({"events":[{"identifier":"i","title":"t","startISO":"s","endISO":"e","isAllDay":true}]})",
              R"({"events":[{"identifier":"i","title":"t","startISO":"s","endISO":"e","isAllDay":true}]})" },
            { R"({"events":[{"identifier":"i","title":"t","startISO":"s","endISO":"e"}]})", nullptr } });
    nodeCommandFamiliesCheckCodec<VantrelCalendarAddPayload>("added",
        { { R"({"event":{"identifier":"i","title":"t","startISO":"s","endISO":"e","isAllDay":false,"location":"L"}})",
            R"({"event":{"identifier":"i","title":"t","startISO":"s","endISO":"e","isAllDay":false,"location":"L"}})" } });
}

TEST(NodeCommandRecords, Reminders)
{
    nodeCommandFamiliesCheckCodec<VantrelRemindersListParams>("list",
        { { "{}", "{}" }, { R"({"status":"all","limit":5})", R"({"status":"all","limit":5})" },
            { R"({"status":"Completed"})", nullptr }, { R"({"status":1})", nullptr } });
    nodeCommandFamiliesCheckCodec<VantrelRemindersAddParams>(
        "add", { { R"({"title":"t","listName":"L"})", R"({"title":"t","listName":"L"})" }, { "{}", nullptr } });
    nodeCommandFamiliesCheckCodec<VantrelRemindersListPayload>("reminders",
        { { R"({"reminders":[{"identifier":"i","title":"t","completed":false}]})",
            R"({"reminders":[{"identifier":"i","title":"t","completed":false}]})" } });
    nodeCommandFamiliesCheckCodec<VantrelRemindersAddPayload>(
        "added", { { R"({"reminder":{"identifier":"i","title":"t"}})", nullptr } });
}

TEST(NodeCommandRecords, Motion)
{
    const char *entry = R"({"startISO":"s","endISO":"e","confidence":"high","isWalking":true,"isRunning":true,)"
                        R"("isCycling":false,"isAutomotive":false,"isStationary":false,"isUnknown":false})";
    const QByteArray activities = QByteArray(R"({"activities":[)") + entry + "]}";
    nodeCommandFamiliesCheckCodec<VantrelMotionActivityPayload>("activity",
        { { activities.constData(), activities.constData() },
            { R"({"activities":[{"startISO":"s","endISO":"e","confidence":"c","isWalking":true,"isRunning":false,)"
              R"("isCycling":false,"isAutomotive":false,"isStationary":false}]})",
                nullptr } });
    nodeCommandFamiliesCheckCodec<VantrelPedometerParams>("pedometer", { { "{}", "{}" } });
    nodeCommandFamiliesCheckCodec<VantrelPedometerPayload>("steps",
        { { R"({"startISO":"s","endISO":"e"})", R"({"startISO":"s","endISO":"e"})" },
            { R"({"startISO":"s","endISO":"e","distanceMeters":12.5,"steps":10})",
                R"({"startISO":"s","endISO":"e","steps":10,"distanceMeters":12.5})" },
            { R"({"startISO":"s","endISO":"e","steps":1.5})", nullptr }, { R"({"startISO":"s"})", nullptr } });
}

TEST(NodeCommandRecords, Watch)
{
    nodeCommandFamiliesCheckCodec<VantrelWatchNotifyParams>("notify",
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
    nodeCommandFamiliesCheckCodec<VantrelWatchStatusPayload>("status",
        { { R"({"supported":false,"paired":false,"appInstalled":false,"reachable":false,"activationState":"x"})",
              R"({"supported":false,"paired":false,"appInstalled":false,"reachable":false,"activationState":"x"})" },
            { R"({"supported":false})", nullptr } });
    nodeCommandFamiliesCheckCodec<VantrelWatchNotifyPayload>("notified",
        { { R"({"deliveredImmediately":false,"queuedForDelivery":false,"transport":"none"})",
            R"({"deliveredImmediately":false,"queuedForDelivery":false,"transport":"none"})" } });
}

TEST(NodeCommandRecords, DeviceValueEnumerationsAreTheirCaseNames)
{
    EXPECT_EQ(enumFromRaw<VantrelDeviceCommand>(QStringLiteral("device.status")), VantrelDeviceCommand::status);
    EXPECT_EQ(enumFromRaw<VantrelDeviceCommand>(QStringLiteral("device.info")), VantrelDeviceCommand::info);
    EXPECT_EQ(enumFromRaw<VantrelBrowserCommand>(QStringLiteral("browser.proxy")), VantrelBrowserCommand::proxy);
    for (const char *text : { "Device.status", "device.info ", "device.battery", "Browser.proxy", "browser.proxy " }) {
        EXPECT_FALSE(enumFromRaw<VantrelDeviceCommand>(QString::fromUtf8(text))) << text;
        EXPECT_FALSE(enumFromRaw<VantrelBrowserCommand>(QString::fromUtf8(text))) << text;
    }
    const auto raws = [](auto... values) { return QStringList { rawValue(values)... }; };
    const auto texts = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *text : list)
            out.append(QString::fromUtf8(text));
        return out;
    };
    EXPECT_EQ(raws(VantrelBatteryState::unknown, VantrelBatteryState::unplugged, VantrelBatteryState::charging,
                  VantrelBatteryState::full),
        texts({ "unknown", "unplugged", "charging", "full" }));
    EXPECT_EQ(raws(VantrelThermalState::nominal, VantrelThermalState::fair, VantrelThermalState::serious,
                  VantrelThermalState::critical),
        texts({ "nominal", "fair", "serious", "critical" }));
    EXPECT_EQ(raws(VantrelNetworkPathStatus::satisfied, VantrelNetworkPathStatus::unsatisfied,
                  VantrelNetworkPathStatus::requiresConnection),
        texts({ "satisfied", "unsatisfied", "requiresConnection" }));
    EXPECT_EQ(raws(VantrelNetworkInterfaceType::wifi, VantrelNetworkInterfaceType::cellular,
                  VantrelNetworkInterfaceType::wired, VantrelNetworkInterfaceType::other),
        texts({ "wifi", "cellular", "wired", "other" }));
    EXPECT_FALSE(enumFromRaw<VantrelNetworkPathStatus>(QStringLiteral("requiresconnection")));
    EXPECT_FALSE(enumFromRaw<VantrelNetworkInterfaceType>(QStringLiteral("Wifi")));
}

TEST(NodeCommandRecords, DeviceStatus)
{
    nodeCommandFamiliesCheckCodec<VantrelBatteryStatusPayload>("battery",
        { { R"({"state":"charging","lowPowerModeEnabled":false})",
              R"({"state":"charging","lowPowerModeEnabled":false})" },
            { R"({"level":null,"state":"full","lowPowerModeEnabled":true})",
                R"({"state":"full","lowPowerModeEnabled":true})" },
            { R"({"level":0,"state":"unknown","lowPowerModeEnabled":false})",
                R"({"level":0,"state":"unknown","lowPowerModeEnabled":false})" },
            { R"({"level":0.5,"state":"unplugged","lowPowerModeEnabled":false})",
                R"({"level":0.5,"state":"unplugged","lowPowerModeEnabled":false})" },
            { R"({"state":"discharging","lowPowerModeEnabled":false})", nullptr }, { R"({"state":"full"})", nullptr },
            { R"({"state":"full","lowPowerModeEnabled":"no"})", nullptr },
            { R"({"level":"1","state":"full","lowPowerModeEnabled":true})", nullptr } });
    EXPECT_FALSE(
        encodeJson(VantrelBatteryStatusPayload { std::nullopt, VantrelBatteryState::full, false }).contains("level"));
    EXPECT_TRUE(encodeJson(VantrelBatteryStatusPayload { 0.0, VantrelBatteryState::full, false }).contains("level"));

    nodeCommandFamiliesCheckCodec<VantrelThermalStatusPayload>("thermal",
        { { R"({"state":"serious"})", R"({"state":"serious"})" }, { R"({"state":"hot"})", nullptr },
            { R"({"state":null})", nullptr }, { "{}", nullptr } });

    // Figures are taken as given: neither checked against each other nor clamped.
    nodeCommandFamiliesCheckCodec<VantrelStorageStatusPayload>("storage",
        { { R"({"totalBytes":100,"freeBytes":70,"usedBytes":50})",
              R"({"totalBytes":100,"freeBytes":70,"usedBytes":50})" },
            { R"({"totalBytes":-1,"freeBytes":-2,"usedBytes":9223372036854775807})",
                R"({"totalBytes":-1,"freeBytes":-2,"usedBytes":9223372036854775807})" },
            { R"({"totalBytes":1,"freeBytes":1})", nullptr },
            { R"({"totalBytes":1.5,"freeBytes":1,"usedBytes":0})", nullptr } });
    const auto storage
        = decodeJson<VantrelStorageStatusPayload>(QByteArray(R"({"totalBytes":-1,"freeBytes":-2,"usedBytes":5})"));
    ASSERT_TRUE(storage);
    EXPECT_EQ(*storage, (VantrelStorageStatusPayload { -1, -2, 5 }));

    nodeCommandFamiliesCheckCodec<VantrelNetworkStatusPayload>("network",
        { { R"({"status":"requiresConnection","isExpensive":false,"isConstrained":true,"interfaces":[]})",
              R"({"status":"requiresConnection","isExpensive":false,"isConstrained":true,"interfaces":[]})" },
            { R"({"status":"satisfied","isExpensive":true,"isConstrained":false,"interfaces":["wired","wifi"]})",
                R"({"status":"satisfied","isExpensive":true,"isConstrained":false,"interfaces":["wired","wifi"]})" },
            { R"({"status":"satisfied","isExpensive":true,"isConstrained":false,"interfaces":["ethernet"]})", nullptr },
            { R"({"status":"satisfied","isExpensive":true,"isConstrained":false})", nullptr },
            { R"({"status":"Satisfied","isExpensive":true,"isConstrained":false,"interfaces":[]})", nullptr } });
    EXPECT_TRUE(encodeJson(
        VantrelNetworkStatusPayload { VantrelNetworkPathStatus::requiresConnection, false, false,
            {} }).contains(R"("status":"requiresConnection")"));
    using I = VantrelNetworkInterfaceType;
    const VantrelNetworkStatusPayload wiredFirst { VantrelNetworkPathStatus::satisfied, false, false,
        { I::wired, I::wifi } };
    VantrelNetworkStatusPayload wifiFirst = wiredFirst;
    wifiFirst.interfaces = { I::wifi, I::wired };
    EXPECT_NE(wiredFirst, wifiFirst);

    const QByteArray battery = R"({"level":0.8,"state":"charging","lowPowerModeEnabled":false})";
    const QByteArray thermal = R"({"state":"nominal"})";
    const QByteArray disk = R"({"totalBytes":10,"freeBytes":4,"usedBytes":6})";
    const QByteArray network
        = R"({"status":"satisfied","isExpensive":false,"isConstrained":false,"interfaces":["wifi"]})";
    const auto status = [&](const QByteArray &b, const QByteArray &t, const QByteArray &s, const QByteArray &n,
                            const QByteArray &uptime) {
        QByteArray json = "{";
        for (const auto &[key, value] : { std::pair { "battery", b }, std::pair { "thermal", t },
                 std::pair { "storage", s }, std::pair { "network", n }, std::pair { "uptimeSeconds", uptime } }) {
            if (value.isNull())
                continue;
            if (json.size() > 1)
                json += ',';
            json += '"' + QByteArray(key) + "\":" + value;
        }
        return json + '}';
    };
    const QByteArray whole = status(battery, thermal, disk, network, "12.5");
    nodeCommandFamiliesCheckCodec<VantrelDeviceStatusPayload>("status", { { whole.constData(), whole.constData() } });
    const auto decoded = decodeJson<VantrelDeviceStatusPayload>(whole);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded,
        (VantrelDeviceStatusPayload { { 0.8, VantrelBatteryState::charging, false }, { VantrelThermalState::nominal },
            { 10, 4, 6 }, { VantrelNetworkPathStatus::satisfied, false, false, { I::wifi } }, 12.5 }));
    // Any key missing or null, or a nested record that fails, fails the whole status.
    const QByteArray failing[] = {
        status({}, thermal, disk, network, "1"),
        status(battery, {}, disk, network, "1"),
        status(battery, thermal, {}, network, "1"),
        status(battery, thermal, disk, {}, "1"),
        status(battery, thermal, disk, network, {}),
        status("null", thermal, disk, network, "1"),
        status(battery, thermal, disk, network, "null"),
        status(battery, thermal, disk, network, "\"1\""),
        status(R"({"state":"empty","lowPowerModeEnabled":false})", thermal, disk, network, "1"),
        status(battery, R"({"state":1})", disk, network, "1"),
        status(battery, thermal, R"({"totalBytes":"10","freeBytes":4,"usedBytes":6})", network, "1"),
    };
    for (const QByteArray &json : failing)
        EXPECT_FALSE(decodeJson<VantrelDeviceStatusPayload>(json)) << json.constData();
}

TEST(NodeCommandRecords, DeviceInfo)
{
    const char *keys[]
        = { "deviceName", "modelIdentifier", "systemName", "systemVersion", "appVersion", "appBuild", "locale" };
    const auto info = [&](const char *changed, const char *value) {
        QByteArray json = "{";
        for (const char *key : keys) {
            if (qstrcmp(key, changed) == 0 && !value)
                continue;
            if (json.size() > 1)
                json += ',';
            json += '"' + QByteArray(key)
                + "\":" + (qstrcmp(key, changed) == 0 ? QByteArray(value) : '"' + QByteArray(key) + "-v\"");
        }
        return json + '}';
    };
    const QByteArray whole = info("", nullptr);
    nodeCommandFamiliesCheckCodec<VantrelDeviceInfoPayload>("info", { { whole.constData(), whole.constData() } });
    EXPECT_EQ(decodeJson<VantrelDeviceInfoPayload>(whole),
        (VantrelDeviceInfoPayload { QStringLiteral("deviceName-v"), QStringLiteral("modelIdentifier-v"),
            QStringLiteral("systemName-v"), QStringLiteral("systemVersion-v"), QStringLiteral("appVersion-v"),
            QStringLiteral("appBuild-v"), QStringLiteral("locale-v") }));
    EXPECT_EQ(decodeJson<VantrelDeviceInfoPayload>(info("locale", R"("")"))->locale, QString());
    for (const char *key : keys) {
        for (const char *value : { static_cast<const char *>(nullptr), "null", "1", "true", "[]" })
            EXPECT_FALSE(decodeJson<VantrelDeviceInfoPayload>(info(key, value))) << key << " " << (value ? value : "-");
    }
}
