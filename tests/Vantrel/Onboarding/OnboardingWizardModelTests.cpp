// The setup wizard's client headless: what it sends, how it reads the gateway's results, the
// lost-session restart, cancelling (also while a start is in flight) and reset. The gateway is
// a scripted function here so that each result shape can be set exactly; the end-to-end test
// runs the same model against the development gateway.
#include "Vantrel/Onboarding/OnboardingWizardModel.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelProtocol/Json.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <deque>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

struct Call
{
    QString method;
    AnyCodable::Object params;
};

// The gateway's side: one queue of replies per method (a reply may throw), an optional gate that
// holds a method's replies until the test opens it, readiness, and the configuration file.
struct ScriptedGateway
{
    QList<Call> calls;
    std::map<QString, std::deque<std::function<QByteArray()>>> replies;
    std::map<QString, std::shared_ptr<AsyncPromise<bool>>> gates;
    bool ready = true;
    int activations = 0;
    AnyCodable::Object config;

    void reply(const QString &method, const QByteArray &json)
    {
        replies[method].push_back([json] { return json; });
    }
    void fail(const QString &method, const QString &code, const QString &message)
    {
        replies[method].push_back([method, code, message]() -> QByteArray {
            throw GatewayResponseError(method, code, message, std::nullopt);
        });
    }
    std::shared_ptr<AsyncPromise<bool>> hold(const QString &method)
    {
        auto gate = AsyncPromise<bool>::create();
        gates[method] = gate;
        return gate;
    }
    QStringList methods() const
    {
        QStringList list;
        for (const Call &call : calls)
            list << call.method;
        return list;
    }

    OnboardingWizardModel::Dependencies deps()
    {
        OnboardingWizardModel::Dependencies d;
        d.request = [this](QString method, AnyCodable::Object params) -> QCoro::Task<QByteArray> {
            calls.append({ method, params });
            if (const auto gate = gates[method]) {
                gates.erase(method);
                co_await gate->wait();
            }
            auto &queue = replies[method];
            if (queue.empty())
                throw GatewayTransportError::gateway(9, QStringLiteral("nothing scripted for ") + method);
            const auto next = queue.front();
            queue.pop_front();
            co_return next();
        };
        d.activateLocalGateway = [this] { ++activations; };
        d.waitForGatewayReady = [this](double) -> QCoro::Task<bool> {
            auto copy = ready; // a copy: co_return moves from what it names
            co_return copy;
        };
        d.loadConfig = [this] { return config; };
        return d;
    }
};

const QByteArray noteStep = R"({"id":"s1","type":"note","title":"Hi"})";

QByteArray startResult(const QByteArray &rest)
{
    return QByteArray(R"({"sessionId":"sess-1",)") + rest + '}';
}

std::optional<AnyCodable> jsonValue(const char *json)
{
    return protocol::Json::parse(QByteArray(json));
}

protocol::WizardStep step(const QString &id)
{
    protocol::WizardStep s;
    s.id = id;
    s.type = AnyCodable(QStringLiteral("note"));
    return s;
}

void start(OnboardingWizardModel &model, std::optional<QString> workspace = std::nullopt)
{
    ASSERT_TRUE(runVoidTask(model.startIfNeeded(ConnectionMode::local, std::move(workspace))));
}

} // namespace

TEST(OnboardingWizardModel, OnlyLocalModeStarts)
{
    for (ConnectionMode mode : { ConnectionMode::unconfigured, ConnectionMode::cloud, ConnectionMode::remote }) {
        ScriptedGateway gateway;
        OnboardingWizardModel model(gateway.deps());
        ASSERT_TRUE(runVoidTask(model.startIfNeeded(mode, QStringLiteral("~/ws"))));
        EXPECT_TRUE(gateway.calls.isEmpty());
        EXPECT_EQ(gateway.activations, 0);
        EXPECT_FALSE(model.status());
        EXPECT_FALSE(model.isStarting());
    }
}

TEST(OnboardingWizardModel, ConfigurationThatShowsSetupDone)
{
    const struct
    {
        const char *config;
        bool skips;
    } cases[] = {
        { R"({})", false },
        { R"({"wizard":{}})", false },
        { R"({"wizard":"yes"})", false },
        { R"({"wizard":{"lastRunAt":"2026-01-01"}})", true },
        { R"({"gateway":{"auth":{"token":"   "}}})", false },
        { R"({"gateway":{"auth":{"token":7}}})", false },
        { R"({"gateway":{"auth":{"token":"abc"}}})", true },
        { R"({"gateway":{"auth":{"mode":"password"}}})", true },
        { R"({"gateway":{"auth":{"password":"p"}}})", true },
        { R"({"gateway":{"auth":"token"}})", false },
        { R"({"gateway":"x"})", false },
    };
    for (const auto &c : cases) {
        const auto config = protocol::Json::parse(QByteArray(c.config));
        ASSERT_TRUE(config && config->isObject()) << c.config;
        EXPECT_EQ(OnboardingWizardModel::configShowsSetupDone(config->asObject()), c.skips) << c.config;
    }

    ScriptedGateway gateway;
    gateway.config = jsonValue(R"({"wizard":{"lastRunAt":"x"}})")->asObject();
    OnboardingWizardModel model(gateway.deps());
    start(model);
    EXPECT_EQ(model.status(), QStringLiteral("done"));
    EXPECT_FALSE(model.sessionId());
    EXPECT_TRUE(gateway.calls.isEmpty());
    EXPECT_EQ(gateway.activations, 0);
}

TEST(OnboardingWizardModel, StartSendsTheWorkspaceOnlyWhenNotEmpty)
{
    for (const std::optional<QString> &workspace : { std::optional<QString>(), std::optional<QString>(QString()),
             std::optional<QString>(QStringLiteral("~/w")) }) {
        ScriptedGateway gateway;
        gateway.reply(QStringLiteral("wizard.start"), startResult(R"("done":false,"step":)" + noteStep));
        OnboardingWizardModel model(gateway.deps());
        start(model, workspace);
        ASSERT_EQ(gateway.calls.size(), 1);
        EXPECT_EQ(gateway.activations, 1);
        const AnyCodable::Object &params = gateway.calls[0].params;
        EXPECT_EQ(params.at(QStringLiteral("mode")), AnyCodable(QStringLiteral("local")));
        if (workspace && !workspace->isEmpty())
            EXPECT_EQ(params.at(QStringLiteral("workspace")), AnyCodable(*workspace));
        else
            EXPECT_EQ(params.count(QStringLiteral("workspace")), 0u);
        EXPECT_EQ(model.sessionId(), QStringLiteral("sess-1"));
        ASSERT_TRUE(model.currentStep());
        EXPECT_EQ(model.currentStep()->id, QStringLiteral("s1"));
        EXPECT_EQ(model.status(), QStringLiteral("running"));
    }
}

TEST(OnboardingWizardModel, StartResults)
{
    const struct
    {
        const char *rest;
        const char *status;
        bool hasStep;
        std::optional<QString> error;
    } cases[] = {
        { R"("done":false)", "running", false, std::nullopt },
        { R"("done":false,"status":"  Running\n")", "running", false, std::nullopt },
        { R"("done":true,"step":{"id":"x","type":"note"})", "done", false, std::nullopt },
        { R"("done":false,"status":null,"step":{"id":"x","type":"note"})", "running", true, std::nullopt },
        { R"("done":false,"status":42,"error":"careful")", "running", false, QStringLiteral("careful") },
        // A step that does not fit is logged and left out.
        { R"("done":false,"step":{"type":"note"})", "running", false, std::nullopt },
    };
    for (const auto &c : cases) {
        ScriptedGateway gateway;
        gateway.reply(QStringLiteral("wizard.start"), startResult(c.rest));
        OnboardingWizardModel model(gateway.deps());
        start(model);
        EXPECT_EQ(model.status(), QString::fromLatin1(c.status)) << c.rest;
        EXPECT_EQ(model.currentStep().has_value(), c.hasStep) << c.rest;
        EXPECT_EQ(model.errorMessage(), c.error) << c.rest;
        EXPECT_EQ(model.sessionId(), QStringLiteral("sess-1")) << c.rest;
        EXPECT_FALSE(model.isStarting());
    }
}

TEST(OnboardingWizardModel, StartFailures)
{
    {
        ScriptedGateway gateway;
        gateway.ready = false;
        OnboardingWizardModel model(gateway.deps());
        start(model);
        EXPECT_EQ(model.status(), QStringLiteral("error"));
        EXPECT_EQ(model.errorMessage(), QStringLiteral("Gateway did not become ready. Check that it is running."));
        EXPECT_TRUE(gateway.calls.isEmpty());
        EXPECT_FALSE(model.isStarting());
    }
    {
        ScriptedGateway gateway;
        gateway.fail(QStringLiteral("wizard.start"), QStringLiteral("UNAVAILABLE"), QStringLiteral("busy"));
        OnboardingWizardModel model(gateway.deps());
        start(model);
        EXPECT_EQ(model.status(), QStringLiteral("error"));
        EXPECT_EQ(model.errorMessage(), QStringLiteral("wizard.start: [UNAVAILABLE] busy"));
    }
    {
        ScriptedGateway gateway;
        gateway.reply(QStringLiteral("wizard.start"), R"({"done":false})");
        OnboardingWizardModel model(gateway.deps());
        start(model);
        EXPECT_EQ(model.status(), QStringLiteral("error"));
        EXPECT_TRUE(model.errorMessage()->startsWith(QStringLiteral("wizard.start: ")))
            << model.errorMessage()->toStdString();
    }
}

TEST(OnboardingWizardModel, NextResults)
{
    const struct
    {
        const char *result;
        std::optional<QString> status;
        bool sessionKept;
        bool hasStep;
        std::optional<QString> error;
    } cases[] = {
        { R"({"done":false,"step":{"id":"s2","type":"text"}})", QStringLiteral("running"), true, true, std::nullopt },
        { R"({"done":false,"status":"error","error":"bad key"})", QStringLiteral("error"), false, false,
            QStringLiteral("bad key") },
        { R"({"done":false,"status":"Cancelled"})", QStringLiteral("cancelled"), false, false, std::nullopt },
        { R"({"done":false,"status":"DONE"})", QStringLiteral("done"), false, false, std::nullopt },
        // Done without a status reads as "done", so the flow moves on.
        { R"({"done":true})", QStringLiteral("done"), false, false, std::nullopt },
        { R"({"done":true,"status":"cancelled","step":{"id":"s9","type":"note"}})", QStringLiteral("cancelled"), false,
            false, std::nullopt },
    };
    for (const auto &c : cases) {
        ScriptedGateway gateway;
        gateway.reply(QStringLiteral("wizard.start"), startResult(R"("done":false,"step":)" + noteStep));
        gateway.reply(QStringLiteral("wizard.next"), c.result);
        OnboardingWizardModel model(gateway.deps());
        start(model);
        ASSERT_TRUE(runVoidTask(model.submit(step(QStringLiteral("s1")), std::nullopt)));
        EXPECT_EQ(model.status(), c.status) << c.result;
        EXPECT_EQ(model.sessionId().has_value(), c.sessionKept) << c.result;
        EXPECT_EQ(model.currentStep().has_value(), c.hasStep) << c.result;
        EXPECT_EQ(model.errorMessage(), c.error) << c.result;
        EXPECT_FALSE(model.isSubmitting());
    }
}

TEST(OnboardingWizardModel, AnswersCarryTheStepAndTheValueWhenGiven)
{
    ScriptedGateway gateway;
    gateway.reply(QStringLiteral("wizard.start"), startResult(R"("done":false,"step":)" + noteStep));
    gateway.reply(QStringLiteral("wizard.next"), R"({"done":false,"step":{"id":"s2","type":"text"}})");
    gateway.reply(QStringLiteral("wizard.next"), R"({"done":false,"step":{"id":"s3","type":"text"}})");
    OnboardingWizardModel model(gateway.deps());
    start(model);
    ASSERT_TRUE(runVoidTask(model.submit(step(QStringLiteral("s1")), std::nullopt)));
    ASSERT_TRUE(runVoidTask(model.submit(step(QStringLiteral("s2")), AnyCodable(QString()))));
    ASSERT_EQ(gateway.calls.size(), 3);
    EXPECT_EQ(gateway.calls[1].params.at(QStringLiteral("sessionId")), AnyCodable(QStringLiteral("sess-1")));
    EXPECT_EQ(gateway.calls[1].params.at(QStringLiteral("answer")),
        AnyCodable(AnyCodable::Object { { QStringLiteral("stepId"), QStringLiteral("s1") } }));
    EXPECT_EQ(gateway.calls[2].params.at(QStringLiteral("answer")),
        AnyCodable(AnyCodable::Object {
            { QStringLiteral("stepId"), QStringLiteral("s2") }, { QStringLiteral("value"), QString() } }));
}

TEST(OnboardingWizardModel, OneSubmitAtATime)
{
    ScriptedGateway gateway;
    gateway.reply(QStringLiteral("wizard.start"), startResult(R"("done":false,"step":)" + noteStep));
    gateway.reply(QStringLiteral("wizard.next"), R"({"done":true,"status":"done"})");
    OnboardingWizardModel model(gateway.deps());
    start(model);
    const auto gate = gateway.hold(QStringLiteral("wizard.next"));
    auto first = model.submit(step(QStringLiteral("s1")), std::nullopt);
    EXPECT_TRUE(model.isSubmitting());
    ASSERT_TRUE(runVoidTask(model.submit(step(QStringLiteral("s1")), std::nullopt)));
    gate->resolve(true);
    ASSERT_TRUE(runVoidTask(std::move(first)));
    EXPECT_EQ(gateway.methods().count(QStringLiteral("wizard.next")), 1);
    EXPECT_EQ(model.status(), QStringLiteral("done"));
}

TEST(OnboardingWizardModel, LostSessionRestartsOnce)
{
    ScriptedGateway gateway;
    gateway.reply(QStringLiteral("wizard.start"), startResult(R"("done":false,"step":)" + noteStep));
    gateway.fail(QStringLiteral("wizard.next"), QStringLiteral("INVALID_REQUEST"), QStringLiteral("Wizard Not Found"));
    gateway.reply(
        QStringLiteral("wizard.start"), R"({"sessionId":"sess-2","done":false,"step":{"id":"t1","type":"note"}})");
    OnboardingWizardModel model(gateway.deps());
    start(model, QStringLiteral("~/w"));
    ASSERT_TRUE(runVoidTask(model.submit(step(QStringLiteral("s1")), std::nullopt)));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Wizard session lost. Restarting…"));
    EXPECT_FALSE(model.status());
    EXPECT_FALSE(model.sessionId());
    ASSERT_TRUE(waitUntil([&] { return model.sessionId() == QStringLiteral("sess-2") && !model.isStarting(); }));
    EXPECT_EQ(gateway.calls.last().params.at(QStringLiteral("workspace")), AnyCodable(QStringLiteral("~/w")));
    EXPECT_FALSE(model.errorMessage());
    EXPECT_EQ(model.currentStep()->id, QStringLiteral("t1"));

    // A start result was applied in between: one more restart is allowed.
    gateway.fail(
        QStringLiteral("wizard.next"), QStringLiteral("INVALID_REQUEST"), QStringLiteral("wizard not running"));
    gateway.replies[QStringLiteral("wizard.start")].push_back(
        []() -> QByteArray { throw GatewayTransportError::gateway(4, QStringLiteral("offline")); });
    ASSERT_TRUE(runVoidTask(model.submit(step(QStringLiteral("t1")), std::nullopt)));
    ASSERT_TRUE(waitUntil([&] { return model.status() == QStringLiteral("error"); }));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("offline"));
}

TEST(OnboardingWizardModel, OtherFailuresOfNextAreNotRestarted)
{
    for (const auto &[code, message] :
        { std::pair { QStringLiteral("UNAVAILABLE"), QStringLiteral("wizard not found") },
            std::pair { QStringLiteral("INVALID_REQUEST"), QStringLiteral("bad answer") } }) {
        ScriptedGateway gateway;
        gateway.reply(QStringLiteral("wizard.start"), startResult(R"("done":false,"step":)" + noteStep));
        gateway.fail(QStringLiteral("wizard.next"), code, message);
        OnboardingWizardModel model(gateway.deps());
        start(model);
        ASSERT_TRUE(runVoidTask(model.submit(step(QStringLiteral("s1")), std::nullopt)));
        EXPECT_EQ(model.status(), QStringLiteral("error"));
        EXPECT_TRUE(model.errorMessage()->contains(message));
        EXPECT_EQ(model.sessionId(), QStringLiteral("sess-1"));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(gateway.methods().count(QStringLiteral("wizard.start")), 1);
    }
}

TEST(OnboardingWizardModel, CancelOnlyARunningSession)
{
    {
        ScriptedGateway gateway;
        OnboardingWizardModel model(gateway.deps());
        ASSERT_TRUE(runVoidTask(model.cancelIfRunning()));
        EXPECT_TRUE(gateway.calls.isEmpty());
    }
    for (const char *status : { "done", "error" }) {
        ScriptedGateway gateway;
        gateway.reply(
            QStringLiteral("wizard.start"), startResult(QByteArray(R"("done":false,"status":")") + status + '"'));
        OnboardingWizardModel model(gateway.deps());
        start(model);
        ASSERT_TRUE(runVoidTask(model.cancelIfRunning()));
        EXPECT_EQ(gateway.calls.size(), 1) << status;
    }
    const struct
    {
        const char *result;
        QString status;
    } cases[] = { { R"({"status":"cancelled"})", QStringLiteral("cancelled") },
        { R"({"status":3})", QStringLiteral("unknown") } };
    for (const auto &c : cases) {
        ScriptedGateway gateway;
        gateway.reply(QStringLiteral("wizard.start"), startResult(R"("done":false,"step":)" + noteStep));
        gateway.reply(QStringLiteral("wizard.cancel"), c.result);
        OnboardingWizardModel model(gateway.deps());
        start(model);
        ASSERT_TRUE(runVoidTask(model.cancelIfRunning()));
        EXPECT_EQ(gateway.calls.last().params.at(QStringLiteral("sessionId")), AnyCodable(QStringLiteral("sess-1")));
        EXPECT_EQ(model.status(), c.status);
        EXPECT_FALSE(model.sessionId());
        EXPECT_FALSE(model.currentStep());
    }
    ScriptedGateway failing;
    failing.reply(QStringLiteral("wizard.start"), startResult(R"("done":false,"step":)" + noteStep));
    OnboardingWizardModel model(failing.deps());
    start(model);
    ASSERT_TRUE(runVoidTask(model.cancelIfRunning()));
    EXPECT_EQ(model.status(), QStringLiteral("error"));
    EXPECT_EQ(model.sessionId(), QStringLiteral("sess-1"));
    EXPECT_TRUE(model.currentStep());
}

TEST(OnboardingWizardModel, CancelDuringStartIsSentWhenTheSessionIsKnown)
{
    ScriptedGateway gateway;
    gateway.reply(QStringLiteral("wizard.start"), startResult(R"("done":false,"step":)" + noteStep));
    gateway.reply(QStringLiteral("wizard.cancel"), R"({"status":"cancelled"})");
    OnboardingWizardModel model(gateway.deps());
    const auto gate = gateway.hold(QStringLiteral("wizard.start"));
    auto starting = model.startIfNeeded(ConnectionMode::local, std::nullopt);
    ASSERT_TRUE(model.isStarting());
    ASSERT_TRUE(runVoidTask(model.cancelIfRunning()));
    EXPECT_EQ(gateway.methods(), QStringList { QStringLiteral("wizard.start") });
    gate->resolve(true);
    ASSERT_TRUE(runVoidTask(std::move(starting)));
    EXPECT_EQ(gateway.methods(), (QStringList { QStringLiteral("wizard.start"), QStringLiteral("wizard.cancel") }));
    EXPECT_EQ(gateway.calls.last().params.at(QStringLiteral("sessionId")), AnyCodable(QStringLiteral("sess-1")));
    EXPECT_EQ(model.status(), QStringLiteral("cancelled"));
    EXPECT_FALSE(model.sessionId());
}

TEST(OnboardingWizardModel, CancelDuringStartReachesTheGatewayAfterTheModelIsGone)
{
    ScriptedGateway gateway;
    gateway.reply(QStringLiteral("wizard.start"), startResult(R"("done":false,"step":)" + noteStep));
    gateway.reply(QStringLiteral("wizard.cancel"), R"({"status":"cancelled"})");
    auto model = std::make_unique<OnboardingWizardModel>(gateway.deps());
    const auto gate = gateway.hold(QStringLiteral("wizard.start"));
    auto starting = model->startIfNeeded(ConnectionMode::local, std::nullopt);
    ASSERT_TRUE(runVoidTask(model->cancelIfRunning()));
    model.reset();
    gate->resolve(true);
    ASSERT_TRUE(runVoidTask(std::move(starting)));
    EXPECT_EQ(gateway.methods(), (QStringList { QStringLiteral("wizard.start"), QStringLiteral("wizard.cancel") }));
}

TEST(OnboardingWizardModel, ResetForgetsWithoutCancelling)
{
    ScriptedGateway gateway;
    gateway.reply(QStringLiteral("wizard.start"), startResult(R"("done":false,"step":)" + noteStep));
    gateway.reply(QStringLiteral("wizard.start"), R"({"sessionId":"sess-2","done":false})");
    OnboardingWizardModel model(gateway.deps());
    start(model);
    model.reset();
    EXPECT_FALSE(model.sessionId());
    EXPECT_FALSE(model.status());
    EXPECT_FALSE(model.currentStep());
    EXPECT_EQ(gateway.calls.size(), 1);
    // Back and forth does not restart an open session; after reset a new one opens.
    start(model);
    start(model);
    EXPECT_EQ(model.sessionId(), QStringLiteral("sess-2"));
    EXPECT_EQ(gateway.methods().count(QStringLiteral("wizard.start")), 2);
}
