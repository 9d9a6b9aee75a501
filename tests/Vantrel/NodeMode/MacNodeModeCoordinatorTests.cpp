// The node registration loop against the development gateway over loopback. The loop's waits
// are injected: each records its length and yields once to the event loop, so passes follow
// each other at once and the back-off is read from the recorded lengths.

#include "DevGateway.h"
#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/ExecApprovalPromptDialog.h"
#include "Vantrel/Gateway/ShellExecutor.h"
#include "Vantrel/NodeMode/MacNodeBrowserProxy.h"
#include "Vantrel/NodeMode/MacNodeModeCoordinator.h"
#include "Vantrel/Permissions/PermissionManager.h"
#include "Vantrel/Platform/FakePermissionBackend.h"
#include "Vantrel/Platform/ProcessEnvironmentCache.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "Vantrel/Support/Widgets/ElidedLabel.h"
#include "VantrelKit/Async/AsyncRace.h"
#include "VantrelKit/Gateway/GatewayTLSPinningSession.h"
#include "VantrelProtocol/Json.h"

#include "FastNodeSessionTimings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <fcntl.h>
#include <sys/stat.h>

namespace vantrel::MacNodeModeCoordinatorTests {
namespace {

using devgateway::DevGateway;
using devgateway::DevGatewayOptions;
using protocol::AnyCodable;
using test::runTask;
using test::runVoidTask;
using test::waitUntil;

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList strings(const AnyCodable *array)
{
    QStringList list;
    if (array && array->isArray()) {
        for (const AnyCodable &value : array->asArray())
            list.append(value.asString());
    }
    return list;
}

class CoordinatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DevGatewayOptions options;
        options.tickIntervalMs = 600000;
        gateway = std::make_unique<DevGateway>(options);
        ASSERT_TRUE(gateway->listen()) << gateway->errorString().toStdString();
        endpoint = GatewayEndpointConfig(gateway->url(), std::nullopt, std::nullopt);
    }

    void TearDown() override
    {
        if (coordinator)
            runVoidTask(coordinator->stop());
        coordinator.reset();
    }

    MacNodeModeCoordinator::Dependencies deps()
    {
        MacNodeModeCoordinator::Dependencies d;
        d.sessionTimings = test::fastNodeSessionTimings();
        d.defaults = defaults;
        d.runtime.defaults = defaults;
        // Copies first, or the fixture's value would be empty after the first pass
        // (docs/coroutines.md, rule 1).
        d.requireConfig = [this]() -> QCoro::Task<GatewayEndpointConfig> {
            ++configCalls;
            if (endpointError)
                throw std::runtime_error(endpointError->toStdString());
            const GatewayEndpointConfig current = endpoint;
            co_return current;
        };
        d.isPaused = [this] { return paused; };
        d.browserControlEnabled = [this] { return browser; };
        d.permissions = [this]() -> QCoro::Task<PermissionStatusMap> {
            const PermissionStatusMap current = permissions;
            co_return current;
        };
        d.mainSessionKey = []() -> QCoro::Task<QString> { co_return QStringLiteral(" agent:main:node "); };
        d.hostedGatewayHost = [] { return QStringLiteral("gateway.example.net"); };
        d.tlsParams = [](QUrl url) -> QCoro::Task<GatewayTLSParams> {
            co_return GatewayTLSParams { true, std::nullopt, true, GatewayTLSPinningSessionKey(url) };
        };
        d.setPreferredStableID = [this](const std::optional<QString> &id) { preferred.append(id.value_or(q("-"))); };
        d.displayName = q("Test Computer");
        d.sleep = [this](std::chrono::milliseconds duration, CancellationToken token) -> QCoro::Task<void> {
            waits.append(duration.count());
            co_await AsyncRace::sleep(std::chrono::milliseconds(0), token);
        };
        return d;
    }

    static QString GatewayTLSPinningSessionKey(const QUrl &url)
    {
        return url.host() + q(":") + QString::number(url.port(443));
    }

    void startCoordinator()
    {
        MacNodeModeCoordinator::Dependencies d = deps();
        if (adjust)
            adjust(d);
        coordinator = std::make_unique<MacNodeModeCoordinator>(std::move(d));
        QObject::connect(
            coordinator.get(), &MacNodeModeCoordinator::passFinished, coordinator.get(), [this] { ++passes; });
        coordinator->start();
    }

    // Lets `count` more passes run.
    bool runPasses(int count)
    {
        const int target = passes + count;
        return waitUntil([&] { return passes >= target; }, 10000);
    }

    const AnyCodable &lastConnect() const { return gateway->connectRequests().last(); }

    test::IsolatedEnvironment env;
    std::unique_ptr<DevGateway> gateway;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    GatewayEndpointConfig endpoint;
    std::optional<QString> endpointError;
    bool paused = false;
    bool browser = false;
    PermissionStatusMap permissions { { Capability::notifications, true } };
    int configCalls = 0;
    int passes = 0;
    QList<qint64> waits;
    QStringList preferred;
    // Changes to the dependencies of the next start.
    std::function<void(MacNodeModeCoordinator::Dependencies &)> adjust;
    std::unique_ptr<MacNodeModeCoordinator> coordinator;
};

TEST_F(CoordinatorTest, RegistersWithWhatThisComputerOffers)
{
    startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == 1; }));
    const AnyCodable &params = lastConnect();
    EXPECT_EQ(params.find(q("role"))->asString(), q("node"));
    EXPECT_TRUE(strings(params.find(q("scopes"))).isEmpty());
    const AnyCodable *client = params.find(q("client"));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->find(q("id"))->asString(), q("vantrel-macos"));
    EXPECT_EQ(client->find(q("mode"))->asString(), q("node"));
    EXPECT_EQ(client->find(q("displayName"))->asString(), q("Test Computer"));
    EXPECT_EQ(strings(params.find(q("caps"))), (QStringList { q("canvas"), q("screen") }));
    EXPECT_EQ(strings(params.find(q("commands"))), MacNodeModeCoordinator::currentCommands({}));
    EXPECT_EQ(strings(params.find(q("commands"))).size(), 15);
    const AnyCodable *granted = params.find(q("permissions"));
    ASSERT_TRUE(granted && granted->isObject());
    EXPECT_EQ(granted->asObject().size(), 8u);
    EXPECT_TRUE(granted->find(q("notifications"))->asBool());
    EXPECT_FALSE(granted->find(q("screenRecording"))->asBool());
    EXPECT_TRUE(params.find(q("device")));

    // The key arrives first, then the sender.
    ASSERT_TRUE(waitUntil([&] { return coordinator->runtime().hasEventSender(); }));
    EXPECT_EQ(coordinator->runtime().mainSessionKey(), q("agent:main:node"));

    // Nothing changed: passes go on, the connection stays.
    ASSERT_TRUE(runPasses(5));
    EXPECT_EQ(gateway->handshakeCount(), 1);
    EXPECT_EQ(gateway->openConnections(), 1);
}

TEST_F(CoordinatorTest, ReRegistersWhenASettingOrPermissionChanges)
{
    startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == 1; }));
    ASSERT_TRUE(runPasses(2));

    struct Step
    {
        const char *name;
        std::function<void()> change;
        QStringList caps;
        QStringList extraCommands;
    };
    const Step steps[] = {
        { "camera on", [&] { defaults->setBool(AppDefaultsKeys::cameraEnabled, true); },
            { q("canvas"), q("screen"), q("camera") }, { q("camera.list"), q("camera.snap"), q("camera.clip") } },
        { "browser on", [&] { browser = true; }, { q("canvas"), q("screen"), q("browser"), q("camera") },
            { q("browser.proxy"), q("camera.list"), q("camera.snap"), q("camera.clip") } },
        { "location", [&] { defaults->setString(AppDefaultsKeys::locationMode, q("whileUsing")); },
            { q("canvas"), q("screen"), q("browser"), q("camera"), q("location") },
            { q("browser.proxy"), q("camera.list"), q("camera.snap"), q("camera.clip"), q("location.get") } },
        { "unknown location mode counts", [&] { defaults->setString(AppDefaultsKeys::locationMode, q("sometimes")); },
            {}, {} },
        { "permission", [&] { permissions[Capability::screenRecording] = true; },
            { q("canvas"), q("screen"), q("browser"), q("camera"), q("location") },
            { q("browser.proxy"), q("camera.list"), q("camera.snap"), q("camera.clip"), q("location.get") } },
        { "all off",
            [&] {
                defaults->setString(AppDefaultsKeys::locationMode, q("off"));
                defaults->setString(AppDefaultsKeys::cameraEnabled, q("yes")); // not a Boolean: off
                browser = false;
            },
            { q("canvas"), q("screen") }, {} },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const int before = gateway->handshakeCount();
        step.change();
        ASSERT_TRUE(runPasses(3));
        if (step.caps.isEmpty()) {
            // Advertised the same as before: no new registration.
            EXPECT_EQ(gateway->handshakeCount(), before);
            continue;
        }
        EXPECT_EQ(gateway->handshakeCount(), before + 1);
        EXPECT_EQ(strings(lastConnect().find(q("caps"))), step.caps);
        EXPECT_EQ(strings(lastConnect().find(q("commands"))),
            MacNodeModeCoordinator::currentCommands({}) + step.extraCommands);
        ASSERT_TRUE(runPasses(2));
        EXPECT_EQ(gateway->handshakeCount(), before + 1);
    }
    EXPECT_TRUE(lastConnect().find(q("permissions"))->find(q("screenRecording"))->asBool());
    // The switch pauses appear among the waits.
    EXPECT_TRUE(waits.contains(200));
}

TEST_F(CoordinatorTest, BacksOffFromOneSecondToTen)
{
    endpointError = q("gateway not configured");
    startCoordinator();
    ASSERT_TRUE(runPasses(7));
    const QList<qint64> backoff { 1000, 2000, 4000, 8000, 10000, 10000, 10000 };
    EXPECT_EQ(waits.mid(0, 7), backoff);
    EXPECT_EQ(gateway->handshakeCount(), 0);

    endpointError.reset();
    ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == 1; }));
    waits.clear();
    ASSERT_TRUE(runPasses(2));
    EXPECT_EQ(waits.value(0), 1000);

    // A failure after a success starts at 1 s again.
    endpointError = q("gateway gone");
    waits.clear();
    ASSERT_TRUE(runPasses(3));
    EXPECT_EQ(waits.mid(waits.indexOf(1000)).mid(0, 2), (QList<qint64> { 1000, 2000 }));
}

TEST_F(CoordinatorTest, PausedMakesNoConnectAttempts)
{
    paused = true;
    startCoordinator();
    ASSERT_TRUE(runPasses(4));
    EXPECT_EQ(configCalls, 0);
    EXPECT_EQ(gateway->connectionCount(), 0);
    paused = false;
    ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == 1; }));
    // Pausing again keeps the open connection as it is.
    paused = true;
    const int calls = configCalls;
    ASSERT_TRUE(runPasses(3));
    EXPECT_EQ(configCalls, calls);
    EXPECT_EQ(gateway->openConnections(), 1);
}

TEST_F(CoordinatorTest, StopEndsTheLoopBeforeDisconnecting)
{
    startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == 1; }));
    ASSERT_TRUE(runVoidTask(coordinator->stop()));
    EXPECT_FALSE(coordinator->isRunning());
    ASSERT_TRUE(waitUntil([&] { return gateway->openConnections() == 0; }));
    const int calls = configCalls;
    // Nothing reconnects afterwards.
    test::runPastArmedTimers({ coordinator.get() });
    EXPECT_EQ(configCalls, calls);
    EXPECT_EQ(gateway->handshakeCount(), 1);
    EXPECT_FALSE(coordinator->runtime().hasEventSender());

    // A new start is a new loop.
    coordinator->start();
    ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == 2; }));
}

TEST_F(CoordinatorTest, PreferredGatewayIsStoredAndTheNodeReconnects)
{
    startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == 1; }));
    coordinator->setPreferredGatewayStableID(q("gw-2"));
    EXPECT_EQ(preferred, QStringList { q("gw-2") });
    ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == 2; }));
}

TEST_F(CoordinatorTest, PinningAppliesToSecureEndpointsOnly)
{
    coordinator = std::make_unique<MacNodeModeCoordinator>(deps());
    const auto box = [&](const char *url) { return runTask(coordinator->buildSessionBox(QUrl(q(url)))).value(); };
    EXPECT_FALSE(box("ws://127.0.0.1:18789"));
    EXPECT_FALSE(box("wss://gateway.example.net"));
    EXPECT_FALSE(box("wss://eu.gateway.example.net:443"));
    const auto keyOf = [&](const char *url) {
        const std::optional<WebSocketSessionBox> made = box(url);
        EXPECT_TRUE(made);
        auto *pinning = made ? dynamic_cast<GatewayTLSPinningSession *>(made->session.get()) : nullptr;
        EXPECT_TRUE(pinning);
        return pinning ? pinning->params().storeKey.value_or(QString()) : QString();
    };
    EXPECT_EQ(keyOf("wss://home.example.org"), q("home.example.org:443"));
    EXPECT_EQ(keyOf("WSS://home.example.org:8443"), q("home.example.org:8443"));
    EXPECT_EQ(keyOf("wss://:9000"), q("gateway:9000"));
}

TEST_F(CoordinatorTest, InvokesAreAnsweredAndRunEventsArriveInOrder)
{
    ExecApprovalsStore::updateDefaults([](ExecApprovalsDefaults &d) {
        d.security = ExecSecurity::full;
        d.ask = ExecAsk::off;
    });
    startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return coordinator->runtime().hasEventSender(); }));
    const QString params = q(R"({"command":["printf","hello"],"sessionKey":"agent:main:chat"})");
    ASSERT_EQ(gateway->sendNodeInvokeRequest(AnyCodable(AnyCodable::Object { { q("id"), q("inv-1") },
                  { q("nodeId"), q("node") }, { q("command"), q("system.run") }, { q("paramsJSON"), params } })),
        1);
    ASSERT_TRUE(waitUntil([&] { return gateway->nodeInvokeResults().size() == 1; }));
    const AnyCodable &result = gateway->nodeInvokeResults().first();
    EXPECT_EQ(result.find(q("id"))->asString(), q("inv-1"));
    EXPECT_TRUE(result.find(q("ok"))->asBool());
    const QJsonObject payload = QJsonDocument::fromJson(result.find(q("payloadJSON"))->asString().toUtf8()).object();
    EXPECT_EQ(payload.value(q("stdout")).toString(), q("hello"));

    ASSERT_TRUE(waitUntil([&] { return gateway->nodeEvents().size() >= 2; }));
    QStringList names;
    QStringList runIds;
    for (const AnyCodable &event : gateway->nodeEvents()) {
        names.append(event.find(q("event"))->asString());
        const QJsonObject body = QJsonDocument::fromJson(event.find(q("payloadJSON"))->asString().toUtf8()).object();
        runIds.append(body.value(q("runId")).toString());
        EXPECT_EQ(body.value(q("sessionKey")).toString(), q("agent:main:chat"));
    }
    EXPECT_EQ(names, (QStringList { q("exec.started"), q("exec.finished") }));
    EXPECT_EQ(runIds.at(0), runIds.at(1));

    // An unknown family through the same road.
    gateway->sendNodeInvokeRequest(AnyCodable(AnyCodable::Object {
        { q("id"), q("inv-2") }, { q("nodeId"), q("node") }, { q("command"), q("contacts.search") } }));
    ASSERT_TRUE(waitUntil([&] { return gateway->nodeInvokeResults().size() == 2; }));
    const AnyCodable *error = gateway->nodeInvokeResults().last().find(q("error"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->find(q("code"))->asString(), q("INVALID_REQUEST"));
    EXPECT_EQ(error->find(q("message"))->asString(), q("INVALID_REQUEST: unknown command"));
}

// The node's "system.run" under ask "always" shows the dialog the socket's runs show: it lists
// the variables the request sets and marks those the run leaves out, and after "Allow Once" the
// child has the one it listed as passed and none of the others.
TEST_F(CoordinatorTest, TheSystemRunDialogListsTheVariablesAndMarksThoseLeftOut)
{
    ExecApprovalsStore::updateDefaults([](ExecApprovalsDefaults &d) {
        d.security = ExecSecurity::full;
        d.ask = ExecAsk::always;
    });
    ExecApprovalDialogPresenter presenter(std::chrono::milliseconds(1));
    adjust = [&presenter](MacNodeModeCoordinator::Dependencies &d) { d.runtime.presenter = &presenter; };
    startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return coordinator->runtime().hasEventSender(); }));
    const QString params = q(R"({"command":["printenv"],"env":{"VANTREL_FOO":"bar",)"
                             R"("NODE_OPTIONS":"--require /tmp/x.js","PATH":"/tmp/evil",)"
                             R"("LD_PRELOAD":"/tmp/x.so","HOME":"/tmp/elsewhere"}})");
    ASSERT_EQ(gateway->sendNodeInvokeRequest(AnyCodable(AnyCodable::Object { { q("id"), q("inv-env") },
                  { q("nodeId"), q("node") }, { q("command"), q("system.run") }, { q("paramsJSON"), params } })),
        1);
    ExecApprovalPromptDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *open = qobject_cast<ExecApprovalPromptDialog *>(widget); open && open->isVisible())
                dialog = open;
        }
        return dialog != nullptr;
    }));
    QPointer<ExecApprovalPromptDialog> alive(dialog);

    // Read off the dialog: each row's name, and whether it says "left out".
    auto *list = dialog->findChild<QWidget *>(q("environmentList"));
    ASSERT_TRUE(list) << "the dialog lists no variables";
    auto *rows = qobject_cast<QFormLayout *>(list->layout());
    ASSERT_TRUE(rows);
    QStringList passed;
    QStringList leftOut;
    for (int row = 0; row < rows->rowCount(); ++row) {
        auto *name = dynamic_cast<ElidedLabel *>(rows->itemAt(row, QFormLayout::LabelRole)->widget());
        QWidget *field = rows->itemAt(row, QFormLayout::FieldRole)->widget();
        ASSERT_TRUE(name && field);
        const auto *marker = field->findChild<QLabel *>(q("environmentLeftOut"));
        (marker && marker->text() == q("left out") ? leftOut : passed).append(name->fullText());
    }
    EXPECT_EQ(passed, QStringList { q("VANTREL_FOO") });
    EXPECT_EQ(leftOut, (QStringList { q("HOME"), q("LD_PRELOAD"), q("NODE_OPTIONS"), q("PATH") }));

    ASSERT_TRUE(waitUntil([&] { return dialog->acceptsInput(); }));
    dialog->allowOnceButton()->click();
    ASSERT_TRUE(waitUntil([&] { return gateway->nodeInvokeResults().size() == 1; }, 20000));
    const AnyCodable &result = gateway->nodeInvokeResults().first();
    ASSERT_TRUE(result.find(q("ok"))->asBool());
    const QJsonObject payload = QJsonDocument::fromJson(result.find(q("payloadJSON"))->asString().toUtf8()).object();
    const QStringList lines = payload.value(q("stdout")).toString().split(u'\n');
    EXPECT_TRUE(lines.contains(q("VANTREL_FOO=bar")));
    for (const QString &line : lines) {
        EXPECT_FALSE(line.startsWith(q("NODE_OPTIONS=")) || line.startsWith(q("LD_PRELOAD="))
            || line == q("PATH=/tmp/evil") || line == q("HOME=/tmp/elsewhere"))
            << line.toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
}

// The loop against the inputs it really reads: the configuration file in the test's folder, the
// fixture's settings, permission backends that keep their answers, the process environment,
// and a clock the test sets (a file counts as settled two seconds after its last change).
class CoordinatorInputsTest : public CoordinatorTest
{
protected:
    void SetUp() override
    {
        CoordinatorTest::SetUp();
        configPath = VantrelPaths::configURL();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(configPath).absolutePath()));
        writeConfig("true ");
        const auto stamp = FileStamp::of(configPath);
        ASSERT_TRUE(stamp);
        firstModified = stamp->modified;
        for (const Capability capability : CapabilityList::allCases) {
            auto backend = std::make_shared<FakePermissionBackend>(capability == Capability::notifications);
            backend->remembers = true;
            backends[capability] = backend;
        }
        PermissionManager::Dependencies permissionDeps;
        for (const auto &[capability, backend] : backends)
            permissionDeps.backends.byCapability[capability] = backend;
        permissionDeps.defaults = defaults;
        manager = std::make_unique<PermissionManager>(std::move(permissionDeps));
        endpointState = GatewayEndpointState::ready(ConnectionMode::local, gateway->url(), std::nullopt, std::nullopt);
        settle();
        adjust = [this](MacNodeModeCoordinator::Dependencies &d) {
            d.browserControlEnabled = [this] {
                ++browserReads;
                return VantrelConfigFile::browserControlEnabled(true);
            };
            d.permissions = [this]() -> QCoro::Task<PermissionStatusMap> {
                const QList<Capability> all(CapabilityList::allCases.begin(), CapabilityList::allCases.end());
                PermissionStatusMap status = co_await manager->status(all);
                co_return status;
            };
            NodePassInputs::Sources sources;
            sources.configPath = [this] { return configPath; };
            sources.serviceUnitPath = [this] { return env.path(q("no-such.service")); };
            sources.settingsGeneration = NodePassInputs::changesOf(defaults);
            sources.environmentGeneration = [] { return ProcessEnvironmentCache::generation(); };
            sources.mode = [] { return std::optional<ConnectionMode>(ConnectionMode::local); };
            sources.endpoint = [this] { return std::optional<GatewayEndpointState>(endpointState); };
            sources.tailnetAddress = [] { return std::optional<QString>(); };
            sources.permissions = [this] {
                const QList<Capability> all(CapabilityList::allCases.begin(), CapabilityList::allCases.end());
                return manager->knownStatus(all);
            };
            sources.remoteThroughTunnel = [] { return false; };
            sources.nowMs = [this] { return now; };
            d.passInputs = [sources] { return NodePassInputs::read(sources); };
        };
    }

    void TearDown() override
    {
        CoordinatorTest::TearDown();
        qunsetenv("VANTREL_NODE_PASS_TEST");
    }

    // Five characters either way, so the file keeps its size; written in place (same inode).
    void writeConfig(const char *enabled)
    {
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(R"({"browser":{"enabled":)") + enabled + "}}");
    }

    // The modification time put back into the second of the first write.
    void backIntoTheFirstSecond()
    {
        const timespec times[2]
            = { { 0, UTIME_OMIT }, { firstModified.tv_sec, (firstModified.tv_nsec + 1) % 1000000000 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(configPath).constData(), times, 0), 0);
    }

    void settle() { now = QDateTime::currentMSecsSinceEpoch() + 60000; }

    int questions() const
    {
        int total = 0;
        for (const auto &[capability, backend] : backends)
            total += backend->calls;
        return total;
    }

    QString configPath;
    timespec firstModified {};
    std::map<Capability, std::shared_ptr<FakePermissionBackend>> backends;
    std::unique_ptr<PermissionManager> manager;
    GatewayEndpointState endpointState = GatewayEndpointState::unavailable(ConnectionMode::local, q("not yet"));
    qint64 now = 0;
    int browserReads = 0;
};

TEST_F(CoordinatorInputsTest, PassesWithUnchangedInputsOnlyWait)
{
    startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == 1; }));
    // The first passes leave the backends' answers behind; from then on nothing is read again.
    ASSERT_TRUE(runPasses(3));
    const int resolved = configCalls;
    const int reads = browserReads;
    const int asked = questions();
    waits.clear();
    ASSERT_TRUE(runPasses(6));
    EXPECT_EQ(configCalls, resolved);
    EXPECT_EQ(browserReads, reads);
    EXPECT_EQ(questions(), asked);
    EXPECT_EQ(gateway->handshakeCount(), 1);
    EXPECT_EQ(gateway->openConnections(), 1);
    // Still once a second.
    EXPECT_EQ(waits, QList<qint64>(waits.size(), 1000));
    EXPECT_GE(waits.size(), 6);
}

TEST_F(CoordinatorInputsTest, AFreshlyWrittenConfigurationIsReadOnEveryPass)
{
    // Another write in the same clock tick could leave the stamp as it is: until the file has
    // settled, every pass reads and resolves again.
    now = QDateTime::currentMSecsSinceEpoch();
    startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == 1; }));
    ASSERT_TRUE(runPasses(2));
    const int resolved = configCalls;
    const int passed = passes;
    ASSERT_TRUE(runPasses(3));
    // Each pass resolved (a pass may have started after the last one counted).
    EXPECT_GE(configCalls - resolved, passes - passed);
    settle();
    ASSERT_TRUE(runPasses(3));
    const int settled = configCalls;
    ASSERT_TRUE(runPasses(3));
    EXPECT_EQ(configCalls, settled);
}

TEST_F(CoordinatorInputsTest, EachChangedInputBringsTheWholePassBack)
{
    startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == 1; }));
    ASSERT_TRUE(runPasses(3));

    struct Step
    {
        const char *name;
        std::function<void()> change;
        bool reRegisters;
        // Undoes the change after two passes, when set.
        std::function<void()> undo = {};
    };
    const Step steps[] = {
        { "configuration rewritten in the same second with the same size",
            [&] {
                writeConfig("false");
                backIntoTheFirstSecond();
                settle();
            },
            true },
        { "setting", [&] { defaults->setString(AppDefaultsKeys::locationMode, q("always")); }, true },
        { "setting that changes nothing advertised", [&] { defaults->setBool(q("vantrel.unrelated"), true); }, false },
        { "permission", [&] { backends[Capability::camera]->answer = true; }, true },
        { "environment", [&] { qputenv("VANTREL_NODE_PASS_TEST", "1"); }, false },
        { "endpoint store changed by someone else",
            [&] { endpointState = GatewayEndpointState::unavailable(ConnectionMode::local, q("elsewhere")); }, false },
        { "pause", [&] { paused = true; }, false, [&] { paused = false; } },
        { "connection lost", [&] { gateway->closeAll(1012, q("restart")); }, true },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const int resolved = configCalls;
        const int handshakes = gateway->handshakeCount();
        step.change();
        if (step.undo) {
            ASSERT_TRUE(runPasses(2));
            EXPECT_EQ(configCalls, resolved);
            step.undo();
        }
        ASSERT_TRUE(waitUntil([&] { return configCalls > resolved; }));
        ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == handshakes + (step.reRegisters ? 1 : 0); }));
        // Back to waiting once the new inputs were served.
        ASSERT_TRUE(runPasses(4));
        const int after = configCalls;
        ASSERT_TRUE(runPasses(3));
        EXPECT_EQ(configCalls, after);
        EXPECT_EQ(gateway->handshakeCount(), handshakes + (step.reRegisters ? 1 : 0));
    }
    EXPECT_EQ(strings(lastConnect().find(q("caps"))), (QStringList { q("canvas"), q("screen"), q("location") }));
    EXPECT_TRUE(lastConnect().find(q("permissions"))->find(q("camera"))->asBool());
}

#ifdef VANTREL_DEV_TOOL_PATH
TEST_F(CoordinatorTest, DevToolInvokesTheNodeThroughTheGateway)
{
    startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return coordinator->runtime().hasEventSender(); }));
    const auto tool = [&](QStringList args) {
        args.prepend(q(VANTREL_DEV_TOOL_PATH));
        args << q("--port") << QString::number(gateway->port());
        const auto result = runTask(ShellExecutor::runDetailed(args, std::nullopt, std::nullopt, 20.0), 25000);
        EXPECT_TRUE(result);
        return QJsonDocument::fromJson(result.value_or(ShellExecutor::ShellResult {}).stdoutText.toUtf8()).object();
    };
    const QJsonObject which = tool({ q("nodes"), q("invoke"), q("system.which"), q(R"({"bins":["sh"]})") });
    EXPECT_TRUE(which.value(q("ok")).toBool());
    EXPECT_EQ(which.value(q("command")).toString(), q("system.which"));
    EXPECT_EQ(which.value(q("payload")).toObject().value(q("bins")).toArray().first().toString(), q("sh"));

    const QJsonObject unknown = tool({ q("nodes"), q("invoke"), q("photos.latest") });
    EXPECT_FALSE(unknown.value(q("ok")).toBool());
    EXPECT_EQ(
        unknown.value(q("error")).toObject().value(q("message")).toString(), q("INVALID_REQUEST: unknown command"));
}

TEST_F(CoordinatorTest, DevToolRelaysBrowserProxyToTheGatewaysStandIn)
{
    DevGatewayOptions options;
    options.tickIntervalMs = 600000;
    options.browserControl = true;
    gateway = std::make_unique<DevGateway>(options);
    ASSERT_TRUE(gateway->listen()) << gateway->errorString().toStdString();
    ASSERT_NE(gateway->browserControl(), nullptr);
    endpoint = GatewayEndpointConfig(gateway->url(), std::nullopt, std::nullopt);
    // The app's own proxy, finding the stand-in beside the local gateway's port.
    qputenv("VANTREL_GATEWAY_PORT", QByteArray::number(gateway->port()));
    browser = true;
    adjust = [](MacNodeModeCoordinator::Dependencies &d) {
        d.runtime.handleBrowserProxyInvoke = MacNodeBrowserProxy::handler(
            std::make_shared<MacNodeBrowserProxy>(MacNodeBrowserProxy::live()), [] { return true; });
    };
    startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return coordinator->runtime().hasEventSender(); }));
    EXPECT_TRUE(strings(lastConnect().find(q("commands"))).contains(q("browser.proxy")));

    const QStringList args { q(VANTREL_DEV_TOOL_PATH), q("nodes"), q("invoke"), q("browser.proxy"),
        q(R"({"method":"POST","path":"/screenshot"})"), q("--port"), QString::number(gateway->port()) };
    const auto run = runTask(ShellExecutor::runDetailed(args, std::nullopt, std::nullopt, 20.0), 25000);
    ASSERT_TRUE(run);
    const QJsonObject answer = QJsonDocument::fromJson(run->stdoutText.toUtf8()).object();
    ASSERT_TRUE(answer.value(q("ok")).toBool()) << run->stdoutText.toStdString() << run->stderrText.toStdString();
    const QJsonObject payload = answer.value(q("payload")).toObject();
    const QString path = payload.value(q("result")).toObject().value(q("path")).toString();
    EXPECT_TRUE(path.startsWith(gateway->browserControl()->folder() + q("/")));
    const QJsonArray files = payload.value(q("files")).toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().toObject().value(q("path")).toString(), path);
    EXPECT_EQ(files.first().toObject().value(q("mimeType")).toString(), q("image/png"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        QByteArray::fromBase64(files.first().toObject().value(q("base64")).toString().toLatin1()), written.readAll());
}
#endif

} // namespace
} // namespace vantrel::MacNodeModeCoordinatorTests
