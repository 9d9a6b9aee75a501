// The node's dispatcher and the system commands, driven directly (the gateway road is in
// MacNodeModeCoordinatorTests): real approvals files, real child programs, real folders.

#include "Vantrel/ExecApprovals/ExecApprovalsPromptPresenter.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/NodeMode/MacNodeRuntime.h"
#include "Vantrel/NodeMode/MacNodeSystemRecords.h"
#include "Vantrel/Platform/FreedesktopNotifier.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

#include "../Support/ScriptedApprovalPresenter.h"
#include "MissingTool.h"
#include "PrivateSessionBus.h"
#include "StandInNotificationServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

#include <sys/resource.h>

namespace vantrel::MacNodeRuntimeTests {
namespace {

using test::runTask;

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

struct Event
{
    QString name;
    QJsonObject payload;
};

struct RuntimeFixture
{
    test::IsolatedEnvironment env;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    test::ScriptedApprovalPresenter presenter;
    bool screenGranted = false;
    QStringList folders;
    QList<std::pair<QString, QString>> overlays;
    QList<Event> events;
    std::unique_ptr<MacNodeRuntime> runtime;

    explicit RuntimeFixture(MacNodeRuntime::Dependencies extra = {})
    {
        MacNodeRuntime::Dependencies deps = std::move(extra);
        deps.defaults = defaults;
        deps.presenter = &presenter;
        deps.screenRecordingGranted = [this]() -> QCoro::Task<bool> {
            auto copy = screenGranted;
            co_return copy;
        };
        deps.searchFolders = [this] { return folders; };
        deps.presentOverlay = [this](const QString &title, const QString &body, double) {
            overlays.append({ title, body });
        };
        if (!deps.makeNotificationManager)
            deps.makeNotificationManager = [] { return NotificationManager(nullptr, {}); };
        runtime = std::make_unique<MacNodeRuntime>(std::move(deps));
        runtime->setEventSender([this](QString name, std::optional<QString> payload) -> QCoro::Task<void> {
            events.append({ name, QJsonDocument::fromJson(payload.value_or(QString()).toUtf8()).object() });
            co_return;
        });
    }

    BridgeInvokeResponse invoke(const QString &command, std::optional<QString> params = std::nullopt)
    {
        BridgeInvokeRequest request;
        request.id = QStringLiteral("req-1");
        request.command = command;
        request.paramsJSON = std::move(params);
        auto response = runTask(runtime->handleInvoke(std::move(request)), 20000);
        EXPECT_TRUE(response.has_value());
        return response.value_or(BridgeInvokeResponse {});
    }
    BridgeInvokeResponse invoke(const QString &command, const QJsonObject &params)
    {
        return invoke(command, QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
    }

    static void policy(ExecSecurity security, ExecAsk ask)
    {
        ExecApprovalsStore::updateDefaults([&](ExecApprovalsDefaults &d) {
            d.security = security;
            d.ask = ask;
        });
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const Event &e : events)
            names.append(e.name);
        return names;
    }
};

QJsonObject payloadOf(const BridgeInvokeResponse &response)
{
    return QJsonDocument::fromJson(response.payloadJSON.value_or(QString()).toUtf8()).object();
}

void expectError(const BridgeInvokeResponse &response, VantrelNodeErrorCode code, const QString &message)
{
    EXPECT_EQ(response.type, QStringLiteral("invoke-res"));
    EXPECT_EQ(response.id, QStringLiteral("req-1"));
    EXPECT_FALSE(response.ok);
    EXPECT_FALSE(response.payloadJSON);
    ASSERT_TRUE(response.error) << message.toStdString();
    EXPECT_EQ(response.error->code, code) << message.toStdString();
    EXPECT_EQ(response.error->message, message);
    EXPECT_FALSE(response.error->retryable);
    EXPECT_FALSE(response.error->retryAfterMs);
}

QJsonObject runParams(QStringList argv)
{
    return QJsonObject { { QStringLiteral("command"), QJsonArray::fromStringList(argv) } };
}

// ---- dispatch ------------------------------------------------------------------------------

TEST(MacNodeRuntime, CommandsWithoutAHandlerAreUnknown)
{
    RuntimeFixture f;
    for (const char *command : { "system.run.prepare", "talk.ptt.start", "chat.push", "photos.latest",
             "contacts.search", "calendar.events", "reminders.add", "motion.pedometer", "watch.notify", "device.info",
             "System.run", "system.run ", "system.which.all", "" })
        expectError(f.invoke(q(command), q("{}")), VantrelNodeErrorCode::invalidRequest,
            QStringLiteral("INVALID_REQUEST: unknown command"));
}

TEST(MacNodeRuntime, CanvasCommandsFollowTheCanvasSwitch)
{
    int canvasCalls = 0;
    MacNodeRuntime::Dependencies deps;
    // The canvas service of the canvas panel; a stand-in here that only answers.
    deps.handleCanvasInvoke = [&canvasCalls](BridgeInvokeRequest request) -> QCoro::Task<BridgeInvokeResponse> {
        ++canvasCalls;
        co_return MacNodeRuntime::success(request.id, QStringLiteral("{\"shown\":true}"));
    };
    RuntimeFixture f(std::move(deps));

    // Absent counts as on; a value of another kind too.
    EXPECT_TRUE(f.invoke(q("canvas.present"), q("{}")).ok);
    f.defaults->setString(AppDefaultsKeys::canvasEnabled, q("no"));
    EXPECT_TRUE(f.invoke(q("canvas.hide")).ok);
    EXPECT_EQ(canvasCalls, 2);
    // Served by a service not plugged in here.
    expectError(f.invoke(q("canvas.a2ui.push"), q("{}")), VantrelNodeErrorCode::unavailable,
        QStringLiteral("UNAVAILABLE: canvas not available"));
    expectError(f.invoke(q("camera.snap"), q("{}")), VantrelNodeErrorCode::unavailable,
        QStringLiteral("UNAVAILABLE: camera not available"));
    expectError(f.invoke(q("canvas.zoom")), VantrelNodeErrorCode::invalidRequest,
        QStringLiteral("INVALID_REQUEST: unknown command"));

    f.defaults->setBool(AppDefaultsKeys::canvasEnabled, false);
    for (const char *command : { "canvas.present", "canvas.a2ui.push", "canvas.zoom" })
        expectError(f.invoke(q(command), q("{}")), VantrelNodeErrorCode::unavailable,
            QStringLiteral("CANVAS_DISABLED: enable Canvas in Settings"));
    EXPECT_EQ(canvasCalls, 2);
    // Other families are not affected.
    EXPECT_TRUE(f.invoke(q("system.execApprovals.get")).ok);
}

TEST(MacNodeRuntime, HandlerFailuresAnswerUnavailableWithTheirText)
{
    RuntimeFixture f;
    expectError(f.invoke(q("system.run")), VantrelNodeErrorCode::unavailable,
        QStringLiteral("INVALID_REQUEST: paramsJSON required"));
    const BridgeInvokeResponse malformed = f.invoke(q("system.which"), q("{\"bins\":\"git\""));
    EXPECT_FALSE(malformed.ok);
    EXPECT_EQ(malformed.error->code, VantrelNodeErrorCode::unavailable);
    EXPECT_FALSE(malformed.error->message.isEmpty());
    const BridgeInvokeResponse mistyped = f.invoke(q("system.which"), q("{\"bins\":\"git\"}"));
    EXPECT_EQ(mistyped.error->code, VantrelNodeErrorCode::unavailable);
    EXPECT_TRUE(mistyped.error->message.contains(q("bins"))) << mistyped.error->message.toStdString();
}

TEST(MacNodeRuntime, MainSessionKeyIsTrimmedAndNeverBlank)
{
    RuntimeFixture f;
    EXPECT_EQ(f.runtime->mainSessionKey(), q("agent:main:main"));
    f.runtime->updateMainSessionKey(q("  agent:ops:main \n"));
    EXPECT_EQ(f.runtime->mainSessionKey(), q("agent:ops:main"));
    f.runtime->updateMainSessionKey(q(" \t\n"));
    EXPECT_EQ(f.runtime->mainSessionKey(), q("agent:main:main"));
}

TEST(MacNodeRuntime, MainThreadServicesAreMadeOnceForOverlappingCalls)
{
    int made = 0;
    auto gate = AsyncPromise<bool>::create();
    struct Services final : MacNodeRuntimeMainActorServices
    {
        QCoro::Task<MacNodeScreenRecording> recordScreen(std::optional<qint64>, std::optional<qint64>,
            std::optional<double>, std::optional<bool>, std::optional<QString>) override
        {
            co_return MacNodeScreenRecording {};
        }
    };
    MacNodeRuntime::Dependencies deps;
    deps.makeMainActorServices = [&made, gate]() -> QCoro::Task<std::shared_ptr<MacNodeRuntimeMainActorServices>> {
        ++made;
        co_await gate->wait();
        co_return std::make_shared<Services>();
    };
    RuntimeFixture f(std::move(deps));
    auto first = f.runtime->mainActorServices();
    auto second = f.runtime->mainActorServices();
    gate->resolve(true);
    const auto a = runTask(std::move(first));
    const auto b = runTask(std::move(second));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(a->get(), b->get());
    EXPECT_EQ(runTask(f.runtime->mainActorServices())->get(), a->get());
    EXPECT_EQ(made, 1);
}

TEST(MacNodeRuntime, EventsWithoutASenderAreDropped)
{
    RuntimeFixture f;
    f.runtime->setEventSender({});
    RuntimeFixture::policy(ExecSecurity::full, ExecAsk::off);
    const BridgeInvokeResponse response = f.invoke(q("system.run"), runParams({ q("true") }));
    EXPECT_TRUE(response.ok);
    EXPECT_TRUE(f.events.isEmpty());
}

// ---- system.which ----------------------------------------------------------------------------

TEST(MacNodeRuntime, WhichSearchesTheFoldersInOrder)
{
    RuntimeFixture f;
    const QString first = f.env.path(q("first"));
    const QString second = f.env.path(q("second"));
    QDir().mkpath(first);
    QDir().mkpath(second);
    const auto makeFile = [](const QString &path, bool executable) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(
            executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner);
    };
    makeFile(second + q("/tool"), true);
    makeFile(first + q("/tool"), true);
    makeFile(first + q("/notes"), false);
    makeFile(second + q("/notes"), true);
    QDir().mkpath(first + q("/folder"));
    makeFile(f.env.path(q("escape")), true);
    f.folders = { first, second };

    const BridgeInvokeResponse response = f.invoke(q("system.which"),
        q(R"({"bins":[" tool ","notes","folder","missing","tool","../escape","a/b","a\\b",".",".."]})"));
    ASSERT_TRUE(response.ok);
    const auto payload = protocol::decodeJson<WhichPayload>(response.payloadJSON->toUtf8());
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->bins, (QStringList { q("tool"), q("notes"), q("tool") }));
    const std::map<QString, QString> paths { { q("tool"), first + q("/tool") }, { q("notes"), second + q("/notes") } };
    EXPECT_EQ(payload->paths, paths);

    expectError(f.invoke(q("system.which"), q(R"({"bins":[" ","\n",""]})")), VantrelNodeErrorCode::invalidRequest,
        QStringLiteral("INVALID_REQUEST: bins required"));
    const BridgeInvokeResponse none = f.invoke(q("system.which"), q(R"({"bins":["missing"]})"));
    EXPECT_EQ(none.payloadJSON, q(R"({"bins":[],"paths":{}})"));
}

// ---- system.notify ---------------------------------------------------------------------------

TEST(MacNodeRuntime, NotifyChoosesTheDelivery)
{
    RuntimeFixture f;
    expectError(f.invoke(q("system.notify"), q(R"({"title":" ","body":"\n"})")), VantrelNodeErrorCode::invalidRequest,
        QStringLiteral("INVALID_REQUEST: empty notification"));
    // No notification service and no tray: refused, unless the card may stand in.
    expectError(f.invoke(q("system.notify"), q(R"({"title":"t","body":"b"})")), VantrelNodeErrorCode::unavailable,
        QStringLiteral("NOT_AUTHORIZED: notifications"));
    EXPECT_TRUE(f.overlays.isEmpty());
    const BridgeInvokeResponse autoDelivered
        = f.invoke(q("system.notify"), q(R"({"title":" Build ","body":" done ","delivery":"auto"})"));
    EXPECT_TRUE(autoDelivered.ok);
    EXPECT_FALSE(autoDelivered.payloadJSON);
    EXPECT_TRUE(f.invoke(q("system.notify"), q(R"({"title":"","body":"only body","delivery":"overlay"})")).ok);
    const QList<std::pair<QString, QString>> shown { { q("Build"), q("done") }, { QString(), q("only body") } };
    EXPECT_EQ(f.overlays, shown);
}

TEST(MacNodeRuntime, NotifyPostsThroughTheDesktopNotificationService)
{
    vantrel::test::PrivateSessionBus bus;
    if (bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    QDBusConnection server = QDBusConnection::connectToBus(bus.address, QStringLiteral("node-notify-server"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("node-notify-client"));
    ASSERT_TRUE(server.isConnected() && client.isConnected());
    {
        MacNodeRuntime::Dependencies deps;
        deps.makeNotificationManager
            = [client] { return NotificationManager(std::make_shared<FreedesktopNotifier>(client), {}); };
        RuntimeFixture f(std::move(deps));

        // No service on the bus yet: refused.
        expectError(f.invoke(q("system.notify"), q(R"({"title":"t","body":"b"})")), VantrelNodeErrorCode::unavailable,
            QStringLiteral("NOT_AUTHORIZED: notifications"));

        vantrel::test::StandInNotificationServer notifications;
        ASSERT_TRUE(server.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), &notifications, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
        const BridgeInvokeResponse posted = f.invoke(q("system.notify"),
            q(R"({"title":" Deploy ","body":"finished","priority":"timeSensitive","delivery":"auto"})"));
        EXPECT_TRUE(posted.ok);
        EXPECT_FALSE(posted.payloadJSON);
        EXPECT_TRUE(f.invoke(q("system.notify"), q(R"({"title":"","body":"only body"})")).ok);
        EXPECT_EQ(notifications.summariesAndBodies(), (QStringList { q("Deploy|finished"), q("|only body") }));
        EXPECT_EQ(notifications.shown.value(0).hints.value(QStringLiteral("urgency")).toInt(), 2);
        EXPECT_TRUE(f.overlays.isEmpty());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("node-notify-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("node-notify-client"));
}

// ---- system.execApprovals ----------------------------------------------------------------------

TEST(MacNodeRuntime, ApprovalsGetCreatesTheFileAndHidesTheToken)
{
    RuntimeFixture f;
    EXPECT_FALSE(QFile::exists(ExecApprovalsStore::fileURL()));
    const BridgeInvokeResponse response = f.invoke(q("system.execApprovals.get"));
    ASSERT_TRUE(response.ok);
    const QJsonObject snapshot = payloadOf(response);
    EXPECT_TRUE(snapshot.value(q("exists")).toBool());
    EXPECT_EQ(snapshot.value(q("path")).toString(), ExecApprovalsStore::fileURL());
    EXPECT_EQ(snapshot.value(q("hash")).toString(), ExecApprovalsStore::readSnapshot().hash);
    const QJsonObject socket = snapshot.value(q("file")).toObject().value(q("socket")).toObject();
    EXPECT_FALSE(socket.value(q("path")).toString().isEmpty());
    EXPECT_FALSE(socket.contains(q("token")));
}

TEST(MacNodeRuntime, ApprovalsSetChecksTheBaseHashAndKeepsTheSocket)
{
    RuntimeFixture f;
    const QJsonObject snapshot = payloadOf(f.invoke(q("system.execApprovals.get")));
    const QString hash = snapshot.value(q("hash")).toString();
    const ExecApprovalsFile before = ExecApprovalsStore::loadFile();
    ASSERT_TRUE(before.socket && before.socket->token);

    QJsonObject file = snapshot.value(q("file")).toObject();
    file.insert(q("defaults"), QJsonObject { { q("security"), q("full") }, { q("ask"), q("off") } });
    // Whatever the sender puts in the socket section is ignored.
    file.insert(q("socket"), QJsonObject { { q("path"), q("/tmp/elsewhere.sock") }, { q("token"), q("chosen") } });

    const auto set = [&](const QJsonValue &baseHash) {
        QJsonObject params { { q("file"), file } };
        if (!baseHash.isUndefined())
            params.insert(q("baseHash"), baseHash);
        return f.invoke(q("system.execApprovals.set"), params);
    };
    expectError(set(QJsonValue::Undefined), VantrelNodeErrorCode::invalidRequest,
        QStringLiteral("INVALID_REQUEST: exec approvals base hash required; reload and retry"));
    expectError(set(q("  ")), VantrelNodeErrorCode::invalidRequest,
        QStringLiteral("INVALID_REQUEST: exec approvals base hash required; reload and retry"));
    expectError(set(hash.toUpper()), VantrelNodeErrorCode::invalidRequest,
        QStringLiteral("INVALID_REQUEST: exec approvals changed; reload and retry"));
    EXPECT_EQ(ExecApprovalsStore::loadFile(), before);

    const BridgeInvokeResponse saved = set(q(" ") + hash + q("\n"));
    ASSERT_TRUE(saved.ok) << saved.error->message.toStdString();
    const QJsonObject after = payloadOf(saved);
    EXPECT_NE(after.value(q("hash")).toString(), hash);
    EXPECT_EQ(after.value(q("hash")).toString(), ExecApprovalsStore::readSnapshot().hash);
    const ExecApprovalsFile stored = ExecApprovalsStore::loadFile();
    EXPECT_EQ(stored.defaults->security, ExecSecurity::full);
    EXPECT_EQ(stored.socket, before.socket);

    // The old hash no longer matches.
    expectError(set(hash), VantrelNodeErrorCode::invalidRequest,
        QStringLiteral("INVALID_REQUEST: exec approvals changed; reload and retry"));
    // A file without "file" is not a request.
    EXPECT_EQ(f.invoke(q("system.execApprovals.set"), q(R"({"baseHash":"x"})")).error->code,
        VantrelNodeErrorCode::unavailable);
}

// A set the file cannot take (a limit on the size of written files, as a full disk would) is
// answered as an error, and the file stays as it was.
TEST(MacNodeRuntime, ApprovalsSetThatIsNotSavedAnswersAnError)
{
    RuntimeFixture f;
    const QJsonObject snapshot = payloadOf(f.invoke(q("system.execApprovals.get")));
    QJsonObject file = snapshot.value(q("file")).toObject();
    file.insert(q("defaults"), QJsonObject { { q("security"), q("full") } });
    QFile stored(ExecApprovalsStore::fileURL());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();

    rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 16;
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const BridgeInvokeResponse response = f.invoke(q("system.execApprovals.set"),
        QJsonObject { { q("file"), file }, { q("baseHash"), snapshot.value(q("hash")) } });
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);

    ASSERT_FALSE(response.ok);
    EXPECT_EQ(response.error->code, VantrelNodeErrorCode::unavailable);
    EXPECT_TRUE(response.error->message.startsWith(q("UNAVAILABLE: exec approvals not saved: could not write ")))
        << response.error->message.toStdString();
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), before);
    EXPECT_EQ(QDir(QFileInfo(stored).absolutePath()).entryList({ q("*.tmp-*") }, QDir::Files | QDir::Hidden).size(), 0);
}

// ---- system.run ----------------------------------------------------------------------------

TEST(MacNodeRuntime, RunRefusalsInTheirOrder)
{
    struct Case
    {
        const char *name;
        ExecSecurity security;
        ExecAsk ask;
        QJsonObject extra;
        ExecApprovalDecision dialog;
        const char *message; // nullptr: runs
        const char *reason;
        int prompts;
    };
    const Case cases[] = {
        { "deny mode", ExecSecurity::deny, ExecAsk::off, {}, ExecApprovalDecision::allowOnce,
            "SYSTEM_RUN_DISABLED: security=deny", "security=deny", 0 },
        { "deny mode beats a decision", ExecSecurity::deny, ExecAsk::off,
            { { q("approvalDecision"), q("allow-once") } }, ExecApprovalDecision::allowOnce,
            "SYSTEM_RUN_DISABLED: security=deny", "security=deny", 0 },
        { "pre-made deny under full", ExecSecurity::full, ExecAsk::off, { { q("approvalDecision"), q(" deny ") } },
            ExecApprovalDecision::allowOnce, "SYSTEM_RUN_DENIED: user denied", "user-denied", 0 },
        { "dialog says no", ExecSecurity::full, ExecAsk::always, {}, ExecApprovalDecision::deny,
            "SYSTEM_RUN_DENIED: user denied", "user-denied", 1 },
        { "dialog says once", ExecSecurity::full, ExecAsk::always, {}, ExecApprovalDecision::allowOnce, nullptr,
            nullptr, 1 },
        { "approved flag skips the dialog", ExecSecurity::full, ExecAsk::always, { { q("approved"), true } },
            ExecApprovalDecision::deny, nullptr, nullptr, 0 },
        { "decision in other case is none", ExecSecurity::full, ExecAsk::always,
            { { q("approvalDecision"), q("Allow-Once") } }, ExecApprovalDecision::deny,
            "SYSTEM_RUN_DENIED: user denied", "user-denied", 1 },
        { "allowlist miss without asking", ExecSecurity::allowlist, ExecAsk::off, {}, ExecApprovalDecision::allowOnce,
            "SYSTEM_RUN_DENIED: allowlist miss", "allowlist-miss", 0 },
        { "approved despite a miss", ExecSecurity::allowlist, ExecAsk::off, { { q("approved"), true } },
            ExecApprovalDecision::deny, nullptr, nullptr, 0 },
        { "full on-miss runs", ExecSecurity::full, ExecAsk::onMiss, {}, ExecApprovalDecision::deny, nullptr, nullptr,
            0 },
        { "screen recording missing", ExecSecurity::full, ExecAsk::off, { { q("needsScreenRecording"), true } },
            ExecApprovalDecision::deny, "PERMISSION_MISSING: screenRecording", "permission:screenRecording", 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeFixture f;
        RuntimeFixture::policy(c.security, c.ask);
        f.presenter.answer = c.dialog;
        QJsonObject params = runParams({ q("printf"), q("ok") });
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            params.insert(it.key(), it.value());
        const BridgeInvokeResponse response = f.invoke(q("system.run"), params);
        EXPECT_EQ(f.presenter.seen.size(), c.prompts);
        if (c.message) {
            expectError(response, VantrelNodeErrorCode::unavailable, q(c.message));
            ASSERT_EQ(f.eventNames(), QStringList { q("exec.denied") });
            EXPECT_EQ(f.events[0].payload.value(q("reason")).toString(), q(c.reason));
            EXPECT_EQ(f.events[0].payload.value(q("command")).toString(), q("printf ok"));
            EXPECT_EQ(f.events[0].payload.value(q("host")).toString(), q("node"));
        } else {
            ASSERT_TRUE(response.ok);
            EXPECT_EQ(payloadOf(response).value(q("stdout")).toString(), q("ok"));
            EXPECT_EQ(f.eventNames(), (QStringList { q("exec.started"), q("exec.finished") }));
        }
    }
}

TEST(MacNodeRuntime, RunChecksTheCommandBeforeAnyEvent)
{
    RuntimeFixture f;
    RuntimeFixture::policy(ExecSecurity::full, ExecAsk::off);
    expectError(f.invoke(q("system.run"), q(R"({"command":[]})")), VantrelNodeErrorCode::invalidRequest,
        QStringLiteral("INVALID_REQUEST: command required"));
    QJsonObject mismatch = runParams({ q("ls") });
    mismatch.insert(q("rawCommand"), q("rm -rf ~"));
    expectError(f.invoke(q("system.run"), mismatch), VantrelNodeErrorCode::invalidRequest,
        QStringLiteral("INVALID_REQUEST: rawCommand does not match command"));
    EXPECT_TRUE(f.events.isEmpty());
}

TEST(MacNodeRuntime, RunReportsEventsAndTheWholeOutput)
{
    RuntimeFixture f;
    RuntimeFixture::policy(ExecSecurity::full, ExecAsk::off);
    f.runtime->updateMainSessionKey(q("agent:main:desk"));
    qputenv("LD_NODE_TEST", "leaked");
    QJsonObject params
        = runParams({ q("sh"), q("-c"), q("printf ' %s/%s \\n' \"${LD_NODE_TEST:-none}\" \"$LANG\"; exit 3") });
    params.insert(q("env"), QJsonObject { { q("LANG"), q("C.UTF-8") }, { q("LD_PRELOAD"), q("/x.so") } });
    params.insert(q("sessionKey"), q("  "));
    const BridgeInvokeResponse response = f.invoke(q("system.run"), params);
    qunsetenv("LD_NODE_TEST");
    ASSERT_TRUE(response.ok);
    const auto payload = RunPayload::fromJson(protocol::Json::parse(response.payloadJSON->toUtf8()).value());
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->stdoutText, q(" none/C.UTF-8 \n"));
    EXPECT_EQ(payload->exitCode, 3);
    EXPECT_FALSE(payload->success);
    EXPECT_EQ(payload->error, q("exit 3"));

    ASSERT_EQ(f.eventNames(), (QStringList { q("exec.started"), q("exec.finished") }));
    const QJsonObject started = f.events[0].payload;
    const QJsonObject finished = f.events[1].payload;
    EXPECT_EQ(started.value(q("sessionKey")).toString(), q("agent:main:desk"));
    EXPECT_EQ(started.value(q("runId")).toString(), finished.value(q("runId")).toString());
    EXPECT_EQ(started.value(q("runId")).toString(), started.value(q("runId")).toString().toUpper());
    EXPECT_FALSE(started.contains(q("exitCode")));
    EXPECT_EQ(finished.value(q("exitCode")).toInt(), 3);
    EXPECT_EQ(finished.value(q("output")).toString(), q("none/C.UTF-8 \n\nexit 3"));

    // White space only: no output key in the event, the text kept in the answer.
    f.events.clear();
    const BridgeInvokeResponse blank = f.invoke(q("system.run"), runParams({ q("printf"), q("  \n") }));
    EXPECT_EQ(payloadOf(blank).value(q("stdout")).toString(), q("  \n"));
    ASSERT_EQ(f.events.size(), 2);
    EXPECT_FALSE(f.events[1].payload.contains(q("output")));

    // A run that meets its limit.
    f.events.clear();
    QJsonObject slow = runParams({ q("sleep"), q("30") });
    slow.insert(q("timeoutMs"), 100);
    const BridgeInvokeResponse timedOut = f.invoke(q("system.run"), slow);
    // No exit code key; the key order is the encoder's.
    EXPECT_EQ(payloadOf(timedOut),
        (QJsonObject { { q("timedOut"), true }, { q("success"), false }, { q("stdout"), q("") }, { q("stderr"), q("") },
            { q("error"), q("timeout") } }));
    ASSERT_EQ(f.events.size(), 2);
    EXPECT_EQ(f.events[1].payload.value(q("output")).toString(), q("timeout"));
    EXPECT_TRUE(f.events[1].payload.value(q("timedOut")).toBool());
}

// Output past the cap keeps the whole characters that fit and says it was cut, in the answer
// and in the finished event.
TEST(MacNodeRuntime, RunOutputPastTheCapEndsOnACharacter)
{
    MacNodeRuntime::Dependencies deps;
    deps.shell.outputCap = 5;
    RuntimeFixture f(std::move(deps));
    RuntimeFixture::policy(ExecSecurity::full, ExecAsk::off);
    const BridgeInvokeResponse response = f.invoke(q("system.run"),
        runParams({ q("sh"), q("-c"), q("printf 'aaaa\\303\\251bb'; printf 'xxx\\342\\202\\254' >&2") }));
    ASSERT_TRUE(response.ok);
    const QJsonObject payload = payloadOf(response);
    EXPECT_TRUE(payload.value(q("success")).toBool());
    EXPECT_EQ(payload.value(q("stdout")).toString(), q("aaaa\n[output truncated: more than 5 bytes]"));
    EXPECT_EQ(payload.value(q("stderr")).toString(), q("xxx\n[output truncated: more than 5 bytes]"));
    ASSERT_EQ(f.eventNames(), (QStringList { q("exec.started"), q("exec.finished") }));
    EXPECT_EQ(f.events[1].payload.value(q("output")).toString(),
        q("aaaa\n[output truncated: more than 5 bytes]\nxxx\n[output truncated: more than 5 bytes]"));
}

TEST(MacNodeRuntime, AlwaysAllowAddsTheExecutableUnderTheAllowlist)
{
    RuntimeFixture f;
    RuntimeFixture::policy(ExecSecurity::allowlist, ExecAsk::onMiss);
    f.presenter.answer = ExecApprovalDecision::allowAlways;
    ASSERT_TRUE(f.invoke(q("system.run"), runParams({ q("printf"), q("one") })).ok);
    ASSERT_EQ(f.presenter.seen.size(), 1);
    EXPECT_EQ(f.presenter.seen[0].host, q("node"));
    EXPECT_EQ(f.presenter.seen[0].security, q("allowlist"));
    EXPECT_EQ(f.presenter.seen[0].ask, q("on-miss"));
    const ExecApprovalsResolved resolved = ExecApprovalsStore::resolve();
    ASSERT_EQ(resolved.allowlist.size(), 1);
    EXPECT_TRUE(resolved.allowlist[0].pattern.endsWith(q("/printf")));

    // Matched next time: no dialog, and the use is stamped.
    f.presenter.answer = ExecApprovalDecision::deny;
    ASSERT_TRUE(f.invoke(q("system.run"), runParams({ q("printf"), q("two") })).ok);
    EXPECT_EQ(f.presenter.seen.size(), 1);
    EXPECT_EQ(ExecApprovalsStore::resolve().allowlist[0].lastUsedCommand, q("printf two"));
}

TEST(MacNodeRuntime, AlwaysAllowUnderFullAddsNothing)
{
    RuntimeFixture f;
    RuntimeFixture::policy(ExecSecurity::full, ExecAsk::always);
    f.presenter.answer = ExecApprovalDecision::allowAlways;
    ASSERT_TRUE(f.invoke(q("system.run"), runParams({ q("true") })).ok);
    EXPECT_TRUE(ExecApprovalsStore::resolve().allowlist.isEmpty());
}

} // namespace
} // namespace vantrel::MacNodeRuntimeTests

#include "MacNodeRuntimeTests.moc"
