#include "Vantrel/ExecApprovals/ExecApprovalEvaluation.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsGatewayPrompter.h"
#include "Vantrel/ExecApprovalsPrompting/SkillBinsCache.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/ExecApprovalPromptDialog.h"
#include "Vantrel/Platform/IdleTimeSource.h"
#include "Vantrel/State/VisibleChatSession.h"
#include "Vantrel/Support/Widgets/ElidedLabel.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "DevGateway.h"
#include "DevGatewayHandlers.h"

#include "../Support/LoopbackGatewayConnection.h"

#include "../ExecApprovals/ExecTestText.h"
#include "LogRecorder.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel {
namespace ExecApprovalsGatewayPrompterTests {

using namespace exectest;

using protocol::AnyCodable;

// Fake: the real source reads the X server's idle counter, which a test cannot move.
class FixedIdle final : public IdleTimeSource
{
public:
    std::optional<double> seconds;
    std::optional<double> secondsSinceLastInput() override { return seconds; }
};

class CountingPresenter final : public ExecApprovalsPromptPresenter
{
public:
    // Fake: the dialog has its own widget test.
    ExecApprovalDecision answer = ExecApprovalDecision::allowAlways;
    int prompts = 0;
    std::optional<ExecEnvironment> lastEnv;
    QCoro::Task<ExecApprovalDecision> prompt(ExecApprovalPromptRequest request) override
    {
        ++prompts;
        lastEnv = request.env;
        auto copy = answer; // a copy: co_return moves from what it names
        co_return copy;
    }
};

// Fake: holds its first prompt until the test answers it, as a person would; the dialog has
// its own widget test.
class HeldPresenter final : public ExecApprovalsPromptPresenter
{
public:
    explicit HeldPresenter(std::shared_ptr<AsyncPromise<ExecApprovalDecision>> first)
        : m_first(std::move(first))
    {
    }
    int prompts = 0;
    QCoro::Task<ExecApprovalDecision> prompt(ExecApprovalPromptRequest) override
    {
        if (++prompts > 1)
            co_return ExecApprovalDecision::deny;
        const ExecApprovalDecision answer = co_await m_first->wait();
        co_return answer;
    }

private:
    std::shared_ptr<AsyncPromise<ExecApprovalDecision>> m_first;
};

void policy(ExecSecurity security, ExecAsk ask, ExecSecurity fallback = ExecSecurity::deny)
{
    ExecApprovalsStore::updateDefaults([&](ExecApprovalsDefaults &d) {
        d.security = security;
        d.ask = ask;
        d.askFallback = fallback;
    });
}

struct PrompterFixture
{
    test::IsolatedEnvironment env;
    std::shared_ptr<FixedIdle> idle = std::make_shared<FixedIdle>();
    CountingPresenter presenter;
    ConnectionMode mode = ConnectionMode::local;
    std::optional<QString> visible;

    ExecApprovalsGatewayPrompter::Environment environment()
    {
        ExecApprovalsGatewayPrompter::Environment e;
        e.connectionMode = [this] { return mode; };
        e.visibleSessionKey = [this] { return visible; };
        e.idle = idle;
        e.presenter = &presenter;
        return e;
    }
};

GatewayApprovalRequest approval(const QString &command, std::optional<QString> session = std::nullopt)
{
    GatewayApprovalRequest r;
    r.id = QStringLiteral("a1");
    r.request.command = command;
    r.request.sessionKey = std::move(session);
    return r;
}

TEST(ExecApprovalsGatewayPrompter, WhenToAsk)
{
    PrompterFixture f;
    ExecApprovalsGatewayPrompter prompter(f.environment());
    policy(ExecSecurity::full, ExecAsk::off);
    EXPECT_FALSE(prompter.shouldPresent(approval("ls"_q)).shouldAsk);
    policy(ExecSecurity::full, ExecAsk::onMiss);
    EXPECT_FALSE(prompter.shouldPresent(approval("ls"_q)).shouldAsk);
    policy(ExecSecurity::allowlist, ExecAsk::onMiss);
    EXPECT_TRUE(prompter.shouldPresent(approval("ls"_q)).shouldAsk);
    policy(ExecSecurity::deny, ExecAsk::always);
    struct Case
    {
        std::optional<QString> requested;
        std::optional<QString> visible;
        std::optional<double> idle;
        ConnectionMode mode;
        bool canPresent;
    };
    const QList<Case> cases {
        { "main"_q, "main"_q, 999, ConnectionMode::remote, true },
        { "main"_q, "other"_q, 0, ConnectionMode::local, false },
        { "main"_q, std::nullopt, 120, ConnectionMode::remote, true },
        { "main"_q, std::nullopt, 121, ConnectionMode::local, false },
        { "main"_q, std::nullopt, std::nullopt, ConnectionMode::local, true },
        { std::nullopt, "main"_q, 999, ConnectionMode::remote, true },
        { std::nullopt, std::nullopt, 0, ConnectionMode::remote, false },
        { " "_q, std::nullopt, 999, ConnectionMode::local, true },
    };
    for (const Case &c : cases) {
        f.visible = c.visible;
        f.idle->seconds = c.idle;
        f.mode = c.mode;
        EXPECT_EQ(prompter.shouldPresent(approval("ls"_q, c.requested)).canPresent, c.canPresent)
            << c.requested.value_or(QStringLiteral("-")).toStdString() << " "
            << c.visible.value_or(QStringLiteral("-")).toStdString();
    }
}

TEST(ExecApprovalsGatewayPrompter, TheAppsPrompterAsksOnlyForTheChatOnScreen)
{
    // The app's own environment reads what the chat views reported; the input rule is out of
    // the way (no input for an hour), so only the visible chat decides.
    PrompterFixture f;
    VisibleChatSession visible;
    SharedInstance<VisibleChatSession>::Scoped visibleScope(visible);
    ExecApprovalsGatewayPrompter::Environment env = ExecApprovalsGatewayPrompter::Environment::live(&f.presenter);
    env.idle = f.idle;
    f.idle->seconds = 3600;
    env.connectionMode = [] { return ConnectionMode::remote; };
    ExecApprovalsGatewayPrompter prompter(std::move(env));
    policy(ExecSecurity::deny, ExecAsk::always);
    const auto canPresent
        = [&](const QString &session) { return prompter.shouldPresent(approval("ls"_q, session)).canPresent; };

    EXPECT_FALSE(canPresent("main"_q)) << "no chat on screen and no recent input";
    visible.reportChatPanel(true, " main\n"_q);
    EXPECT_TRUE(canPresent("main"_q));
    EXPECT_FALSE(canPresent("other"_q));
    visible.reportChatPanel(false, "main"_q);
    visible.reportMainWindow("other"_q);
    EXPECT_TRUE(canPresent("other"_q));
    EXPECT_FALSE(canPresent("main"_q));
}

// What nobody saw runs only allowed programs and writes nothing: the "allowlist" fallback lets
// one literal simple command run, whose program is an allowlisted absolute path (or a bare name
// the gateway resolved to one), and refuses a second command, a redirection, an expansion, a
// program that runs what it is given (however it is named or linked) and variables a run
// nobody decided on does not get.
TEST(ExecApprovalsGatewayPrompter, TheFallbackAllowsOnlyOneLiteralAllowlistedProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath("bin"_q);
    ASSERT_TRUE(QDir().mkpath(bin));
    const auto program = [&](const QString &name) {
        QFile file(bin + "/"_q + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return file.fileName();
    };
    const QString tool = program("tool"_q);
    program("other"_q);
    program("busybox"_q);
    program("python3.11"_q);
    // Links under harmless names to programs that run what they are given.
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), bin + "/lister"_q));
    ASSERT_TRUE(QFile::link(bin + "/busybox"_q, bin + "/copier"_q));
    const QList<ExecAllowlistEntry> allowlist { ExecAllowlistEntry { QUuid::createUuid(), bin + "/*"_q, {}, {}, {} } };

    struct Case
    {
        QString command;
        std::optional<QString> resolvedPath;
        std::optional<ExecEnvironment> env;
        bool allowed;
    };
    const QString t = tool;
    const QList<Case> cases {
        { t, {}, {}, true },
        { "  "_q + t + "   -la x.txt  "_q, {}, {}, true },
        { t + " 'a b' \"c d\""_q, {}, {}, true },
        { "tool -la"_q, t, {}, true },
        { t, t, {}, true },
        { t, {}, ExecEnvironment { { "TERM"_q, "xterm"_q }, { "LANG"_q, "C"_q } }, true },
        // Nothing to vouch for.
        { ""_q, t, {}, false },
        { "   "_q, t, {}, false },
        { "tool"_q, {}, {}, false },
        { "tool"_q, "tool"_q, {}, false },
        { "tool"_q, bin + "/other"_q, {}, false },
        { t, bin + "/other"_q, {}, false },
        { "bin/tool"_q, t, {}, false },
        { "/usr/bin/true"_q, {}, {}, false },
        // More than one command, or one that writes or reads what the text decides at run time.
        { t + "; "_q + bin + "/other"_q, {}, {}, false },
        { t + " && "_q + bin + "/other"_q, {}, {}, false },
        { t + " | "_q + bin + "/other"_q, {}, {}, false },
        { t + "\n"_q + bin + "/other"_q, {}, {}, false },
        { t + " > out.txt"_q, {}, {}, false },
        { t + " 2>/dev/null"_q, {}, {}, false },
        { t + " < /etc/passwd"_q, {}, {}, false },
        { t + " $HOME"_q, {}, {}, false },
        { t + " \"$HOME\""_q, {}, {}, false },
        { t + " *"_q, {}, {}, false },
        { t + " ~"_q, {}, {}, false },
        { t + " $(id)"_q, {}, {}, false },
        { t + " `id`"_q, {}, {}, false },
        { t + " &"_q, {}, {}, false },
        // Programs that run what they are given.
        { bin + "/busybox rm -rf x"_q, {}, {}, false },
        { bin + "/python3.11 -c 'print(1)'"_q, {}, {}, false },
        { bin + "/lister -c 'rm x'"_q, {}, {}, false },
        { bin + "/copier rm x"_q, {}, {}, false },
        { "lister -c x"_q, bin + "/lister"_q, {}, false },
        // Variables an unattended run leaves out.
        { t, {}, ExecEnvironment { { "LD_PRELOAD"_q, "/tmp/x.so"_q } }, false },
        { t, {}, ExecEnvironment { { "FOO"_q, "bar"_q } }, false },
        { t, {}, ExecEnvironment { { " TERM"_q, "xterm"_q } }, false },
    };
    for (const Case &c : cases) {
        ExecApprovalPromptRequest request;
        request.command = c.command;
        request.resolvedPath = c.resolvedPath;
        request.env = c.env;
        EXPECT_EQ(ExecApprovalsGatewayPrompter::fallbackDecision(request, ExecSecurity::allowlist, allowlist),
            c.allowed ? ExecApprovalDecision::allowOnce : ExecApprovalDecision::deny)
            << c.command.toStdString() << " / " << c.resolvedPath.value_or("-"_q).toStdString();
    }
    // The system's own launchers, by their real paths, even when the allowlist covers them.
    const QList<ExecAllowlistEntry> everything { ExecAllowlistEntry { QUuid::createUuid(), "/**"_q, {}, {}, {} } };
    for (const char *command : { "/usr/bin/env /usr/bin/rm x", "/bin/sh -c 'rm x'", "/bin/sh", "/usr/bin/xargs rm",
             "/usr/bin/nice rm x", "/usr/bin/timeout 5 rm x", "/usr/bin/find . -delete" }) {
        ExecApprovalPromptRequest request;
        request.command = QString::fromUtf8(command);
        EXPECT_EQ(ExecApprovalsGatewayPrompter::fallbackDecision(request, ExecSecurity::allowlist, everything),
            ExecApprovalDecision::deny)
            << command;
    }
    ExecApprovalPromptRequest any;
    any.command = QStringLiteral("anything at all | here");
    EXPECT_EQ(
        ExecApprovalsGatewayPrompter::fallbackDecision(any, ExecSecurity::full, {}), ExecApprovalDecision::allowOnce);
    EXPECT_EQ(ExecApprovalsGatewayPrompter::fallbackDecision(any, ExecSecurity::deny, everything),
        ExecApprovalDecision::deny);
}

TEST(ExecApprovalsGatewayPrompter, AnswersTheDevelopmentGatewayOverLoopback)
{
    PrompterFixture f;
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, "prompter-token"_q, QString()));
    ASSERT_TRUE(gateway);
    std::unique_ptr<GatewayConnection> connection
        = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), "prompter-token"_q, std::nullopt });
    ExecApprovalsGatewayPrompter::Environment env = f.environment();
    GatewayConnection *raw = connection.get();
    env.subscribe = [raw] { return raw->subscribe(200); };
    env.resolve = [raw](QString id, QString decision) -> QCoro::Task<void> {
        GatewayConnection::Object params { { QStringLiteral("id"), AnyCodable(id) },
            { QStringLiteral("decision"), AnyCodable(decision) } };
        co_await raw->request(QStringLiteral("exec.approval.resolve"), params, 10000.0);
    };
    ExecApprovalsGatewayPrompter prompter(env);
    prompter.start();
    ASSERT_TRUE(test::runTask(connection->request(QStringLiteral("health"))).has_value());

    policy(ExecSecurity::allowlist, ExecAsk::always);
    // The variables the request sets reach the dialog.
    devgateway::pushExecApprovalRequest(gateway->state(),
        { { QStringLiteral("command"), AnyCodable("ls -la"_q) },
            { QStringLiteral("env"),
                AnyCodable(AnyCodable::Object { { QStringLiteral("NODE_ENV"), AnyCodable("production"_q) } }) } });
    auto &answers = gateway->state().execApprovalResolutions;
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.at(0).find("decision"_q)->asString(), QStringLiteral("allow-always"));
    EXPECT_EQ(f.presenter.prompts, 1);
    EXPECT_EQ(f.presenter.lastEnv, (ExecEnvironment { { "NODE_ENV"_q, "production"_q } }));

    // Nobody at the keyboard for a session nobody looks at: the fallback answers.
    f.idle->seconds = 600;
    devgateway::pushExecApprovalRequest(gateway->state(),
        { { QStringLiteral("command"), AnyCodable("ls"_q) }, { QStringLiteral("sessionKey"), AnyCodable("main"_q) } });
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.at(1).find("decision"_q)->asString(), QStringLiteral("deny"));
    EXPECT_EQ(f.presenter.prompts, 1);
    prompter.stop();
}

// A request the app cannot read (a field missing, a time that is not a whole 64-bit number, a
// field or a variable of another kind) is refused at once with "deny" and the reason logged,
// never left to expire; keys it does not know are ignored. Only an event without a readable id
// goes unanswered, logged, and the approvals after it are handled as usual.
TEST(ExecApprovalsGatewayPrompter, AnUnreadableRequestIsRefusedAtOnce)
{
    PrompterFixture f;
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, "prompter-token"_q, QString()));
    ASSERT_TRUE(gateway);
    std::unique_ptr<GatewayConnection> connection
        = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), "prompter-token"_q, std::nullopt });
    ExecApprovalsGatewayPrompter::Environment env = f.environment();
    GatewayConnection *raw = connection.get();
    env.subscribe = [raw] { return raw->subscribe(200); };
    env.resolve = [raw](QString id, QString decision) -> QCoro::Task<void> {
        GatewayConnection::Object params { { QStringLiteral("id"), AnyCodable(id) },
            { QStringLiteral("decision"), AnyCodable(decision) } };
        co_await raw->request(QStringLiteral("exec.approval.resolve"), params, 10000.0);
    };
    ExecApprovalsGatewayPrompter prompter(env);
    prompter.start();
    ASSERT_TRUE(test::runTask(connection->request(QStringLiteral("health"))).has_value());
    // Were any of them read, the dialog would say yes.
    policy(ExecSecurity::full, ExecAsk::always);
    f.presenter.answer = ExecApprovalDecision::allowOnce;

    const auto payload = [](const QString &id, std::initializer_list<std::pair<const char *, AnyCodable>> changes) {
        AnyCodable::Object object { { QStringLiteral("id"), AnyCodable(id) },
            { QStringLiteral("request"),
                AnyCodable(AnyCodable::Object { { QStringLiteral("command"), AnyCodable("ls"_q) } }) },
            { QStringLiteral("createdAtMs"), AnyCodable(qint64(1'700'000'000'000)) },
            { QStringLiteral("expiresAtMs"), AnyCodable(qint64(1'700'000'120'000)) } };
        for (const auto &[key, value] : changes) {
            if (value.isNull())
                object.erase(QString::fromUtf8(key));
            else
                object.insert_or_assign(QString::fromUtf8(key), value);
        }
        return AnyCodable(std::move(object));
    };
    const auto request = [](std::initializer_list<std::pair<const char *, AnyCodable>> fields) {
        AnyCodable::Object object { { QStringLiteral("command"), AnyCodable("ls"_q) } };
        for (const auto &[key, value] : fields) {
            if (value.isNull())
                object.erase(QString::fromUtf8(key));
            else
                object.insert_or_assign(QString::fromUtf8(key), value);
        }
        return AnyCodable(std::move(object));
    };
    const QList<AnyCodable> unreadable {
        payload("no-created"_q, { { "createdAtMs", AnyCodable() } }),
        payload("no-expires"_q, { { "expiresAtMs", AnyCodable() } }),
        payload("fraction"_q, { { "createdAtMs", AnyCodable(1.9) } }),
        payload("huge"_q, { { "expiresAtMs", AnyCodable(1e300) } }),
        payload("text-time"_q, { { "createdAtMs", AnyCodable("1"_q) } }),
        payload("no-request"_q, { { "request", AnyCodable() } }),
        payload("number-cwd"_q, { { "request", request({ { "cwd", AnyCodable(qint64(5)) } }) } }),
        payload("no-command"_q, { { "request", request({ { "command", AnyCodable() } }) } }),
        payload("number-variable"_q,
            { { "request",
                request({ { "env", AnyCodable(AnyCodable::Object { { "A"_q, AnyCodable(qint64(1)) } }) } }) } }),
        payload("list-env"_q,
            { { "request", request({ { "env", AnyCodable(AnyCodable::Array { AnyCodable("A=1"_q) }) } }) } }),
    };
    test::LogRecorder *recorder = test::LogRecorder::instance();
    const auto logged = [recorder](const QString &text) {
        return recorder ? recorder->lines(QStringLiteral("ai.vantrel::exec-approvals.gateway")).filter(text).size() : 0;
    };
    const qsizetype failedBefore = logged(QStringLiteral("error: exec approval handling failed "));
    for (const AnyCodable &bad : unreadable)
        gateway->broadcastEvent(QStringLiteral("exec.approval.requested"), bad);
    // No id to answer: logged only.
    gateway->broadcastEvent(
        QStringLiteral("exec.approval.requested"), payload("x"_q, { { "id", AnyCodable(qint64(5)) } }));
    gateway->broadcastEvent(QStringLiteral("exec.approval.requested"), AnyCodable(AnyCodable::Object {}));
    // Keys nobody listed are ignored: this one is read and asked about.
    gateway->broadcastEvent(QStringLiteral("exec.approval.requested"),
        payload("extra"_q,
            { { "request", request({ { "futureField", AnyCodable(AnyCodable::Object {}) } }) },
                { "nextVersion", AnyCodable(qint64(2)) } }));
    auto &answers = gateway->state().execApprovalResolutions;
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == unreadable.size() + 1; }));
    for (qsizetype i = 0; i < unreadable.size(); ++i) {
        const QString id = unreadable.at(i).find("id"_q)->asString();
        EXPECT_EQ(answers.at(i).find("id"_q)->asString(), id);
        EXPECT_EQ(answers.at(i).find("decision"_q)->asString(), QStringLiteral("deny")) << id.toStdString();
    }
    EXPECT_EQ(answers.last().find("id"_q)->asString(), QStringLiteral("extra"));
    EXPECT_EQ(answers.last().find("decision"_q)->asString(), QStringLiteral("allow-once"));
    EXPECT_EQ(f.presenter.prompts, 1);
    if (recorder) {
        EXPECT_EQ(
            logged(QStringLiteral("error: exec approval handling failed ")) - failedBefore, unreadable.size() + 2);
        EXPECT_GE(logged(QStringLiteral("warning: exec approval refused, request unreadable")), unreadable.size());
        // Each reason names the field that failed.
        EXPECT_GE(logged(QStringLiteral("\"request.cwd\" must be a string")), 1);
        EXPECT_GE(logged(QStringLiteral("\"request.env\" must be an object of strings")), 2);
        EXPECT_GE(logged(QStringLiteral("\"request.command\" must be a string")), 1);
    }
    prompter.stop();
}

// A dialog held open while the gateway sends a burst of other events far larger than the
// subscription keeps: the approval request that came in meanwhile is still answered, and so
// is every one after it.
TEST(ExecApprovalsGatewayPrompter, EveryRequestIsAnsweredThroughABurstOfEvents)
{
    PrompterFixture f;
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, "prompter-token"_q, QString()));
    ASSERT_TRUE(gateway);
    std::unique_ptr<GatewayConnection> connection
        = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), "prompter-token"_q, std::nullopt });
    ExecApprovalsGatewayPrompter::Environment env = f.environment();
    GatewayConnection *raw = connection.get();
    env.subscribe = [raw] { return raw->subscribe(200); };
    env.resolve = [raw](QString id, QString decision) -> QCoro::Task<void> {
        GatewayConnection::Object params { { QStringLiteral("id"), AnyCodable(id) },
            { QStringLiteral("decision"), AnyCodable(decision) } };
        co_await raw->request(QStringLiteral("exec.approval.resolve"), params, 10000.0);
    };
    // The first dialog stays up until the test answers it; later ones answer at once.
    auto first = AsyncPromise<ExecApprovalDecision>::create();
    HeldPresenter presenter(first);
    env.presenter = &presenter;
    ExecApprovalsGatewayPrompter prompter(env);
    prompter.start();
    ASSERT_TRUE(test::runTask(connection->request(QStringLiteral("health"))).has_value());
    policy(ExecSecurity::allowlist, ExecAsk::always);

    const QString held = devgateway::pushExecApprovalRequest(
        gateway->state(), { { QStringLiteral("command"), AnyCodable("ls held"_q) } });
    ASSERT_TRUE(test::waitUntil([&] { return presenter.prompts == 1; }));
    QStringList queued;
    for (int burst = 0; burst < 3; ++burst) {
        queued.append(devgateway::pushExecApprovalRequest(
            gateway->state(), { { QStringLiteral("command"), AnyCodable(QStringLiteral("ls %1").arg(burst)) } }));
        for (int i = 0; i < 250; ++i)
            gateway->broadcastEvent(QStringLiteral("presence"),
                AnyCodable(AnyCodable::Object { { QStringLiteral("n"), AnyCodable(qint64(i)) } }));
    }
    // Answered after the pushes on the same socket: every one of them has arrived by now.
    ASSERT_TRUE(test::runTask(connection->request(QStringLiteral("health"))).has_value());
    first->resolve(ExecApprovalDecision::allowOnce);

    auto &answers = gateway->state().execApprovalResolutions;
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == queued.size() + 1; }));
    QStringList answered;
    for (const AnyCodable &answer : answers)
        answered.append(answer.find("id"_q)->asString());
    EXPECT_EQ(answered, QStringList { held } + queued);
    EXPECT_EQ(presenter.prompts, queued.size() + 1);
    prompter.stop();
}

// The gateway's request in the real dialog: each variable is marked passed or left out as the
// run of that command would take it (the node's evaluation of the same command, which a run
// approved here gets), also when the command runs through a shell, which takes only a few.
TEST(ExecApprovalsGatewayPrompter, TheDialogMarksWhatTheRunLeavesOut)
{
    PrompterFixture f;
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, "prompter-token"_q, QString()));
    ASSERT_TRUE(gateway);
    std::unique_ptr<GatewayConnection> connection
        = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), "prompter-token"_q, std::nullopt });
    ExecApprovalsGatewayPrompter::Environment env = f.environment();
    GatewayConnection *raw = connection.get();
    env.subscribe = [raw] { return raw->subscribe(200); };
    env.resolve = [raw](QString id, QString decision) -> QCoro::Task<void> {
        GatewayConnection::Object params { { QStringLiteral("id"), AnyCodable(id) },
            { QStringLiteral("decision"), AnyCodable(decision) } };
        co_await raw->request(QStringLiteral("exec.approval.resolve"), params, 10000.0);
    };
    ExecApprovalDialogPresenter dialogs(std::chrono::milliseconds(1));
    env.presenter = &dialogs;
    ExecApprovalsGatewayPrompter prompter(env);
    prompter.start();
    ASSERT_TRUE(test::runTask(connection->request(QStringLiteral("health"))).has_value());
    policy(ExecSecurity::allowlist, ExecAsk::always);

    const ExecEnvironment variables { { "FOO"_q, "bar"_q }, { "TERM"_q, "xterm"_q }, { "NODE_OPTIONS"_q, "-r x"_q },
        { "TZ"_q, "UTC"_q } };
    struct Case
    {
        QString line; // what the gateway shows
        QStringList argv; // what runs
    };
    const QList<Case> cases {
        { "ls -la"_q, { "ls"_q, "-la"_q } },
        { "bash -c 'echo $FOO'"_q, { "bash"_q, "-c"_q, "echo $FOO"_q } },
        { "/usr/bin/env sh -c \"make\""_q, { "/usr/bin/env"_q, "sh"_q, "-c"_q, "make"_q } },
        { "echo $FOO | tee out"_q, { "/bin/sh"_q, "-c"_q, "echo $FOO | tee out"_q } },
    };
    const ExecApprovalsResolved resolved = ExecApprovalsStore::resolveFromFile(ExecApprovalsStore::loadFile(), {});
    auto &answers = gateway->state().execApprovalResolutions;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        AnyCodable::Object envObject;
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            envObject.emplace(it.key(), AnyCodable(it.value()));
        const qsizetype before = answers.size();
        devgateway::pushExecApprovalRequest(gateway->state(),
            { { QStringLiteral("command"), AnyCodable(c.line) }, { QStringLiteral("env"), AnyCodable(envObject) } });
        ExecApprovalPromptDialog *dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *open = qobject_cast<ExecApprovalPromptDialog *>(widget); open && open->isVisible())
                    dialog = open;
            }
            return dialog != nullptr;
        }));
        auto *list = dialog->findChild<QWidget *>("environmentList"_q);
        ASSERT_TRUE(list);
        auto *rows = qobject_cast<QFormLayout *>(list->layout());
        ASSERT_TRUE(rows);
        QStringList leftOut;
        for (int row = 0; row < rows->rowCount(); ++row) {
            auto *name = dynamic_cast<ElidedLabel *>(rows->itemAt(row, QFormLayout::LabelRole)->widget());
            QWidget *field = rows->itemAt(row, QFormLayout::FieldRole)->widget();
            ASSERT_TRUE(name && field);
            if (const auto *marker = field->findChild<QLabel *>("environmentLeftOut"_q);
                marker && marker->text() == "left out"_q)
                leftOut.append(name->fullText());
        }
        // What the run of that command gets, when a person approved it.
        ExecApprovalEvaluationPipeline::Inputs inputs;
        inputs.command = c.argv;
        inputs.rawCommand = c.line;
        inputs.envOverrides = variables;
        const ExecApprovalEvaluation run
            = ExecApprovalEvaluationPipeline::assemble(inputs, resolved, std::nullopt, ExecEnvironment {});
        QStringList notPassed;
        for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
            if (run.decidedEnv.value(it.key()) != it.value())
                notPassed.append(it.key());
        }
        EXPECT_EQ(leftOut, notPassed);
        ASSERT_TRUE(test::waitUntil([&] { return dialog->acceptsInput(); }));
        dialog->denyButton()->click();
        ASSERT_TRUE(test::waitUntil([&] { return answers.size() == before + 1; }));
    }
    prompter.stop();
}

TEST(ExecApprovalsGatewayPrompter, ARequestPushedBeforeTheStartIsAnswered)
{
    PrompterFixture f;
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, "prompter-token"_q, QString()));
    ASSERT_TRUE(gateway);
    std::unique_ptr<GatewayConnection> connection
        = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), "prompter-token"_q, std::nullopt });
    ExecApprovalsGatewayPrompter::Environment env = f.environment();
    GatewayConnection *raw = connection.get();
    env.subscribe = [raw] { return raw->subscribe(200); };
    env.resolve = [raw](QString id, QString decision) -> QCoro::Task<void> {
        GatewayConnection::Object params { { QStringLiteral("id"), AnyCodable(id) },
            { QStringLiteral("decision"), AnyCodable(decision) } };
        co_await raw->request(QStringLiteral("exec.approval.resolve"), params, 10000.0);
    };
    // Made before the first connection, started well after it, as the app does.
    ExecApprovalsGatewayPrompter prompter(env);
    ASSERT_TRUE(test::runTask(connection->request(QStringLiteral("health"))).has_value());
    policy(ExecSecurity::allowlist, ExecAsk::always);
    devgateway::pushExecApprovalRequest(gateway->state(), { { QStringLiteral("command"), AnyCodable("ls"_q) } });
    // Answered after the push on the same socket: the push has reached the connection by now.
    ASSERT_TRUE(test::runTask(connection->request(QStringLiteral("health"))).has_value());
    prompter.start();
    auto &answers = gateway->state().execApprovalResolutions;
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(f.presenter.prompts, 1);
    prompter.stop();
}

TEST(SkillBinsCache, TrustIndexAndRefreshRules)
{
    QTemporaryDir dir;
    const QString tool = dir.filePath("tool"_q);
    QFile file(tool);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile plain(dir.filePath("plain"_q));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const auto skill = [](QList<QString> bins) {
        SkillStatus status;
        status.requirements.bins = std::move(bins);
        return status;
    };
    SkillsStatusReport report;
    report.skills = { skill({ "tool"_q, " tool "_q, dir.filePath("plain"_q), "missing"_q }), skill({ "TOOL"_q }) };
    const SkillBinTrustIndex index = SkillBinsCache::buildTrustIndex(report, { dir.path() });
    EXPECT_TRUE(index.bins.contains("tool"_q));
    EXPECT_TRUE(index.bins.contains("missing"_q));
    EXPECT_TRUE(index.bins.contains(dir.filePath("plain"_q)));
    EXPECT_EQ(index.trustByName.value("tool"_q), QSet<QString> { tool });
    EXPECT_FALSE(index.trustByName.contains("missing"_q));
    EXPECT_EQ(index.trustByName.size(), 1);

    int fetches = 0;
    bool reachable = true;
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'000'000);
    SkillBinsCache::Environment env;
    env.fetchReport = [&]() -> QCoro::Task<std::optional<SkillsStatusReport>> {
        ++fetches;
        if (!reachable)
            co_return std::nullopt;
        // A copy named as such (docs/coroutines.md, rule 1).
        co_return std::optional<SkillsStatusReport>(report);
    };
    env.searchPaths = [&] { return QStringList { dir.path() }; };
    env.now = [&] { return now; };
    SkillBinsCache cache(env);
    EXPECT_EQ(*test::runTask(cache.currentTrust(false)), index.trustByName);
    // A read leaves the cache whole: the next one, from the cache, sees the same values.
    EXPECT_EQ(*test::runTask(cache.currentTrust(false)), index.trustByName);
    EXPECT_EQ(fetches, 1);
    const QSet<QString> bins = *test::runTask(cache.currentBins(false));
    EXPECT_EQ(bins, index.bins);
    EXPECT_EQ(*test::runTask(cache.currentBins(false)), index.bins);
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(*test::runTask(cache.currentBins(true)), index.bins);
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(*test::runTask(cache.currentTrust(false)), index.trustByName);
    now = now.addSecs(100);
    reachable = false;
    EXPECT_EQ(test::runTask(cache.currentTrust(false))->size(), 1); // old values kept
    EXPECT_EQ(fetches, 3);
}

} // namespace ExecApprovalsGatewayPrompterTests
} // namespace vantrel
