// What a command's environment holds, seen from inside the command: a real printenv, run
// through the approvals socket's executor and through the node's "system.run", under each way a
// run gets decided (nobody: the allowlist or the skills' executables; the policy's "full";
// a person: the dialog, or a decision the request carries) with each kind of override a
// request may ask for.

#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovals/ExecHostExecutor.h"
#include "Vantrel/ExecApprovals/ExecHostRecords.h"
#include "Vantrel/ExecApprovals/HostEnvSanitizer.h"
#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsGatewayPrompter.h"
#include "Vantrel/ExecApprovalsPrompting/SkillBinsCache.h"
#include "Vantrel/NodeMode/MacNodeRuntime.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelProtocol/Json.h"

#include "../Support/ScriptedApprovalPresenter.h"
#include "ExecTestText.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::ExecRunEnvironmentTests {
namespace {

using namespace exectest;

enum class Road { socket, node };

enum class Source {
    allowlist, // the allowlist covers every program, asking off
    skillTrust, // every program is a skill's executable, asking off
    fullSecurity, // the policy runs everything
    dialog, // the allowlist misses and the user answers "Allow Once"
    carriedDecision, // the request carries "allow-once" (the gateway's prompt decided)
    approvedFlag, // the node's request says it was approved
};

struct SourceCase
{
    const char *name;
    Source source;
    bool personDecides;
};

const SourceCase sources[] = {
    { "allowlist", Source::allowlist, false },
    { "skill trust", Source::skillTrust, false },
    { "security full", Source::fullSecurity, true },
    { "dialog allow-once", Source::dialog, true },
    { "decision in the request", Source::carriedDecision, true },
    { "approved flag", Source::approvedFlag, true },
};

// Each kind with what the child gets: run directly when nobody decided, run directly when a
// person decided (or security is "full"), and as a shell wrapper's inline text either way.
struct KindCase
{
    const char *name;
    ExecEnvironment overrides;
    bool directUnattended;
    bool directDecided;
    bool shellWrapper;
};

QList<KindCase> kinds()
{
    return {
        { "ordinary",
            { { "NODE_ENV"_q, "production"_q }, { "RUST_LOG"_q, "debug"_q }, { "GIT_AUTHOR_NAME"_q, "Ada L"_q } },
            false, true, false },
        { "terminal and locale",
            { { "TERM"_q, "xterm-envtest"_q }, { "NO_COLOR"_q, "1"_q }, { "LANG"_q, "C.UTF-8"_q } }, true, true, true },
        { "accepted, not a shell's", { { "TZ"_q, "UTC+3"_q }, { "CI"_q, "envtest"_q }, { "COLUMNS"_q, "91"_q } }, true,
            true, false },
        { "blocked",
            { { "LD_PRELOAD"_q, "/nonexistent/preload.so"_q }, { "LD_LIBRARY_PATH"_q, "/nonexistent/lib"_q },
                { "DYLD_INSERT_LIBRARIES"_q, "/nonexistent/x.dylib"_q }, { "PATH"_q, "/nonexistent/bin"_q },
                { "Path"_q, "/nonexistent/bin2"_q }, { "HOME"_q, "/nonexistent/home"_q },
                { "GIT_CONFIG_COUNT"_q, "1"_q }, { "NPM_CONFIG_PREFIX"_q, "/nonexistent"_q },
                { "EDITOR"_q, "/nonexistent/editor"_q }, { "GIT_SSH_COMMAND"_q, "/nonexistent/ssh"_q } },
            false, false, false },
        { "interpreter start-up",
            { { "PYTHONSTARTUP"_q, "/nonexistent/start.py"_q }, { "BASH_ENV"_q, "/nonexistent/bashrc"_q },
                { "ENV"_q, "/nonexistent/shrc"_q }, { "NODE_OPTIONS"_q, "--require=/nonexistent/x.js"_q },
                { "PERL5OPT"_q, "-M/nonexistent"_q }, { "RUBYOPT"_q, "-r/nonexistent"_q },
                { "PYTHONPATH"_q, "/nonexistent/py"_q } },
            false, false, false },
    };
}

struct Form
{
    const char *name;
    QStringList argv;
    bool shellWrapper;
};

const QList<Form> &forms()
{
    // Found on PATH by name, as the analysis resolves it and the runner starts it.
    static const QList<Form> list { { "direct", { "printenv"_q }, false },
        { "shell wrapper", { "sh"_q, "-c"_q, "printenv"_q }, true } };
    return list;
}

// The programs a form resolves to, as the evaluation of a plain request sees them.
QList<ExecCommandResolution> resolutionsOf(const QStringList &argv)
{
    return ExecCommandResolution::resolveForAllowlist(
        argv, std::nullopt, std::nullopt, HostEnvSanitizer::sanitize(std::nullopt, false));
}

struct World
{
    test::IsolatedEnvironment isolated;
    test::ScriptedApprovalPresenter presenter;
    SkillsStatusReport skills;
    QStringList skillFolders;
    SkillBinsCache skillTrust { SkillBinsCache::Environment {
        [this]() -> QCoro::Task<std::optional<SkillsStatusReport>> {
            std::optional<SkillsStatusReport> copy = skills;
            co_return copy;
        },
        [this] { return skillFolders; }, [] { return QDateTime::currentDateTimeUtc(); } } };
    ExecHostExecutor executor { ExecHostExecutor::Dependencies { &presenter, &skillTrust, {}, {} } };
    std::unique_ptr<MacNodeRuntime> runtime;

    World()
    {
        MacNodeRuntime::Dependencies deps;
        deps.defaults = std::make_shared<UserDefaults>();
        deps.presenter = &presenter;
        deps.skillTrust = &skillTrust;
        deps.makeNotificationManager = [] { return NotificationManager(nullptr, {}); };
        runtime = std::make_unique<MacNodeRuntime>(std::move(deps));
    }

    // The policy for `source`, covering (where it is meant to) every program of every form.
    void setUp(Source source)
    {
        ExecApprovalsStore::updateDefaults([&](ExecApprovalsDefaults &d) {
            d.security = source == Source::fullSecurity ? ExecSecurity::full : ExecSecurity::allowlist;
            d.ask = source == Source::dialog ? ExecAsk::onMiss : ExecAsk::off;
            d.autoAllowSkills = source == Source::skillTrust;
        });
        presenter.answer = ExecApprovalDecision::allowOnce;
        SkillStatus skill;
        skill.name = QStringLiteral("envtest");
        for (const Form &form : forms()) {
            for (const ExecCommandResolution &resolution : resolutionsOf(form.argv)) {
                const QString path = resolution.resolvedPath.value_or(QString());
                if (source == Source::allowlist)
                    ExecApprovalsStore::addAllowlistEntry(std::nullopt, path);
                skill.requirements.bins.append(resolution.executableName);
                skillFolders.append(QFileInfo(path).path());
            }
        }
        skills.skills = { skill };
    }

    // The child's environment, or nothing when the run did not succeed.
    std::optional<QMap<QString, QString>> run(Road road, Source source, const QStringList &argv,
        const ExecEnvironment &overrides, const std::optional<QString> &cwd = std::nullopt)
    {
        QString output;
        if (road == Road::socket) {
            ExecHostRequest request;
            request.command = argv;
            request.env = overrides;
            request.cwd = cwd;
            if (source == Source::carriedDecision)
                request.approvalDecision = ExecApprovalDecision::allowOnce;
            const auto response = test::runTask(executor.handle(std::move(request)), 30000);
            if (!response || !response->ok || !response->payload || !response->payload->success)
                return std::nullopt;
            output = response->payload->stdoutText;
        } else {
            QJsonObject env;
            for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
                env.insert(it.key(), it.value());
            QJsonObject params { { QStringLiteral("command"), QJsonArray::fromStringList(argv) },
                { QStringLiteral("env"), env } };
            if (cwd)
                params.insert(QStringLiteral("cwd"), *cwd);
            if (source == Source::carriedDecision)
                params.insert(QStringLiteral("approvalDecision"), QStringLiteral("allow-once"));
            if (source == Source::approvedFlag)
                params.insert(QStringLiteral("approved"), true);
            BridgeInvokeRequest request;
            request.id = QStringLiteral("req-env");
            request.command = QStringLiteral("system.run");
            request.paramsJSON = QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
            const auto response = test::runTask(runtime->handleInvoke(std::move(request)), 30000);
            if (!response || !response->ok)
                return std::nullopt;
            const QJsonObject payload
                = QJsonDocument::fromJson(response->payloadJSON.value_or(QString()).toUtf8()).object();
            if (!payload.value(QStringLiteral("success")).toBool())
                return std::nullopt;
            output = payload.value(QStringLiteral("stdout")).toString();
        }
        QMap<QString, QString> child;
        for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals > 0)
                child.insert(line.left(equals), line.mid(equals + 1));
        }
        return child;
    }
};

TEST(ExecRunEnvironment, TheChildGetsTheOverridesOfWhoDecided)
{
    const QString inheritedPath = qEnvironmentVariable("PATH");
    for (const Road road : { Road::socket, Road::node }) {
        for (const SourceCase &source : sources) {
            if (road == Road::socket && source.source == Source::approvedFlag)
                continue; // a socket request has no such flag
            World world;
            world.setUp(source.source);
            for (const Form &form : forms()) {
                for (const KindCase &kind : kinds()) {
                    SCOPED_TRACE(std::string(road == Road::socket ? "socket road, " : "node road, ") + source.name
                        + ", " + form.name + ", " + kind.name + " overrides");
                    const qsizetype promptsBefore = world.presenter.seen.size();
                    const auto child = world.run(road, source.source, form.argv, kind.overrides);
                    ASSERT_TRUE(child) << "the run was refused or failed";
                    EXPECT_EQ(world.presenter.seen.size() - promptsBefore, source.source == Source::dialog ? 1 : 0);
                    const bool expected = form.shellWrapper ? kind.shellWrapper
                        : source.personDecides              ? kind.directDecided
                                                            : kind.directUnattended;
                    for (auto it = kind.overrides.cbegin(); it != kind.overrides.cend(); ++it) {
                        EXPECT_EQ(child->value(it.key()) == it.value(), expected) << it.key().toStdString();
                        // A left-out override leaves the child what it inherits from the app
                        // (CI runs the tests with its own CI=true), or nothing; PATH and HOME
                        // are the world's.
                        const QByteArray name = it.key().toUtf8();
                        const bool ownName = it.key().toUpper() == "PATH"_q || it.key() == "HOME"_q;
                        if (!expected && !ownName && qEnvironmentVariableIsSet(name.constData())) {
                            EXPECT_EQ(child->value(it.key()), qEnvironmentVariable(name.constData()))
                                << name.constData() << " is not the app's own";
                        } else if (!expected && !ownName) {
                            EXPECT_FALSE(child->contains(it.key())) << name.constData() << " reached the child";
                        }
                    }
                    // The program was found where the analysis found it: PATH is the app's own.
                    EXPECT_EQ(child->value("PATH"_q), inheritedPath);
                }
            }
        }
    }
}

// The app's PATH may hold the working folder (an empty entry, ".", a relative folder): an
// allowed program that runs another by name must not find it in the folder the request picks,
// on either road, whoever decided. The child's PATH keeps the app's search folders only.
TEST(ExecRunEnvironment, TheChildsPathHoldsOnlySearchFolders)
{
    QTemporaryDir tools;
    QTemporaryDir picked;
    const QString report = tools.filePath("report"_q);
    for (const auto &[path, body] : { std::pair<QString, QByteArray> { report, "#!/bin/sh\nprintenv\n" },
             std::pair<QString, QByteArray> { picked.filePath("printenv"_q), "#!/bin/sh\necho PICKED=1\n" } }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
        file.close();
        file.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    const QByteArray appPath = qgetenv("PATH");
    QStringList absolute = QString::fromLocal8Bit(appPath).split(QLatin1Char(':'));
    absolute.removeIf([](const QString &entry) { return !entry.startsWith(QLatin1Char('/')); });
    const QString folders = absolute.join(QLatin1Char(':'));
    qputenv("PATH", ".::" + appPath + ":bin:/proc/self/cwd");
    const auto restore = qScopeGuard([&] { qputenv("PATH", appPath); });
    for (const Road road : { Road::socket, Road::node }) {
        for (const SourceCase &source : sources) {
            if (road == Road::socket && source.source == Source::approvedFlag)
                continue;
            SCOPED_TRACE(std::string(road == Road::socket ? "socket road, " : "node road, ") + source.name);
            World world;
            world.setUp(source.source);
            if (source.source == Source::allowlist)
                ExecApprovalsStore::addAllowlistEntry(std::nullopt, report);
            world.skills.skills.first().requirements.bins.append("report"_q);
            world.skillFolders.append(tools.path());
            const auto child = world.run(road, source.source, { report }, {}, picked.path());
            ASSERT_TRUE(child) << "the run was refused or failed";
            EXPECT_FALSE(child->contains("PICKED"_q)) << "the picked folder's program ran";
            EXPECT_EQ(child->value("PATH"_q), folders);
        }
    }
}

// Requests that nobody can be shown truthfully are refused before any policy, on both roads,
// with their reason, even under a policy that runs everything or a person who would allow it:
// a blank command (nothing to run, nothing to ask about), and two overrides that are one
// variable once trimmed (which value the dialog shows and which one the child gets would
// depend on the order they are kept in).
TEST(ExecRunEnvironment, BlankCommandsAndOneVariableSetTwiceAreRefusedOnBothRoads)
{
    struct Case
    {
        const char *name;
        QStringList argv;
        ExecEnvironment overrides;
        const char *message;
    };
    const Case cases[] = {
        { "no words", {}, {}, "command required" },
        { "one blank word", { " "_q }, {}, "command required" },
        { "blank words", { ""_q, " \t "_q, "\n"_q }, {}, "command required" },
        { "blanks after the key", { "printenv"_q }, { { "FOO"_q, "a"_q }, { "FOO "_q, "b"_q } }, "FOO twice" },
        { "blanks before the key", { "printenv"_q }, { { "LANG"_q, "C"_q }, { " LANG"_q, "C.UTF-8"_q } },
            "LANG twice" },
        { "blanks on both sides", { "sh"_q, "-c"_q, "printenv"_q }, { { "\tTERM "_q, "a"_q }, { " TERM"_q, "b"_q } },
            "TERM twice" },
    };
    for (const Source source : { Source::fullSecurity, Source::dialog }) {
        World world;
        world.setUp(source);
        for (const Case &c : cases) {
            for (const Road road : { Road::socket, Road::node }) {
                SCOPED_TRACE(std::string(road == Road::socket ? "socket road, " : "node road, ") + c.name);
                QString message;
                if (road == Road::socket) {
                    ExecHostRequest request;
                    request.command = c.argv;
                    request.env = c.overrides;
                    const auto response = test::runTask(world.executor.handle(std::move(request)), 30000);
                    ASSERT_TRUE(response);
                    EXPECT_FALSE(response->ok);
                    EXPECT_FALSE(response->payload);
                    ASSERT_TRUE(response->error);
                    EXPECT_EQ(response->error->code, "INVALID_REQUEST"_q);
                    message = response->error->message;
                } else {
                    QJsonObject env;
                    for (auto it = c.overrides.cbegin(); it != c.overrides.cend(); ++it)
                        env.insert(it.key(), it.value());
                    const QJsonObject params { { "command"_q, QJsonArray::fromStringList(c.argv) }, { "env"_q, env } };
                    BridgeInvokeRequest request;
                    request.id = QStringLiteral("req-refused");
                    request.command = QStringLiteral("system.run");
                    request.paramsJSON = QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
                    const auto response = test::runTask(world.runtime->handleInvoke(std::move(request)), 30000);
                    ASSERT_TRUE(response);
                    EXPECT_FALSE(response->ok);
                    EXPECT_FALSE(response->payloadJSON);
                    ASSERT_TRUE(response->error);
                    message = response->error->message;
                }
                EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
            }
        }
        EXPECT_TRUE(world.presenter.seen.isEmpty()) << "a refused request was asked about";
    }
    // What a requester asks a person about directly (the socket's prompt requests, the
    // gateway's approval requests) is refused the same way, unread.
    QString error;
    const auto decoded = ExecApprovalPromptRequest::fromJson(
        *protocol::Json::parse(QByteArray(R"({"command":"printenv","env":{"FOO":"a"," FOO":"b"}})")), &error);
    EXPECT_FALSE(decoded);
    EXPECT_TRUE(error.contains("\"FOO\" twice"_q)) << error.toStdString();
    const auto fromGateway = GatewayApprovalRequest::fromJson(
        *protocol::Json::parse(QByteArray(R"({"id":"g1","createdAtMs":1,"expiresAtMs":2,)"
                                          R"("request":{"command":"printenv","env":{"FOO ":"a","FOO":"b"}}})")),
        &error);
    EXPECT_FALSE(fromGateway);
    EXPECT_TRUE(error.contains("\"FOO\" twice"_q)) << error.toStdString();
    EXPECT_TRUE(ExecApprovalPromptRequest::fromJson(
        *protocol::Json::parse(QByteArray(R"({"command":"printenv","env":{"FOO":"a","BAR":"b"}})"))));
}

// The environment of a run a person decided on, one row per rule of the blocked names.
TEST(HostEnvSanitizer, ADecidedRunGetsEveryOverrideButTheBlocked)
{
    const ExecEnvironment inherited { { "PATH"_q, "/usr/bin"_q }, { "HOME"_q, "/home/a"_q }, { "LD_AUDIT"_q, "x.so"_q },
        { "DYLD_X"_q, "1"_q }, { "BASH_FUNC_f%%"_q, "() {}"_q }, { "NODE_OPTIONS"_q, "--require x"_q },
        { "GIT_CONFIG_A"_q, "1"_q }, { "PYTHONSTARTUP"_q, "/home/a/s.py"_q }, { "FOO"_q, "old"_q } };
    struct Row
    {
        const char *key;
        bool direct; // the override reaches a command run directly
        bool shell; // and a shell wrapper
    };
    const Row rows[] = {
        { "FOO", true, false },
        { "NODE_ENV", true, false },
        { "TZ", true, false },
        { "LANG", true, true },
        { "no_color", true, true },
        { "PATH", false, false },
        { "path", false, false },
        { "HOME", false, false },
        { "EDITOR", false, false },
        { "PYTHONSTARTUP", false, false },
        { "WGETRC", false, false },
        { "GIT_CONFIG_B", false, false },
        { "npm_config_c", false, false },
        { "NODE_OPTIONS", false, false },
        { "BASH_ENV", false, false },
        { "ENV", false, false },
        { "IFS", false, false },
        { "LD_PRELOAD", false, false },
        { "ld_library_path", false, false },
        { "DYLD_LIBRARY_PATH", false, false },
        { "BASH_FUNC_X", false, false },
    };
    for (const bool shell : { false, true }) {
        for (const Row &row : rows) {
            const QString key = QString::fromUtf8(row.key);
            const ExecEnvironment overrides { { key, "new"_q } };
            const ExecEnvironment env = HostEnvSanitizer::sanitize(overrides, shell, inherited);
            EXPECT_EQ(env.value(key) == "new"_q, shell ? row.shell : row.direct) << row.key << " shell " << shell;
            EXPECT_EQ(HostEnvSanitizer::refusedOverrideKeys(overrides, shell).contains(key),
                !(shell ? row.shell : row.direct))
                << row.key;
        }
    }
    // The inherited environment: the loader's, bash's functions and the blocked keys go, the
    // user's own HOME, git configuration and start-up file stay.
    const ExecEnvironment plain = HostEnvSanitizer::sanitize(std::nullopt, false, inherited);
    EXPECT_EQ(plain.keys(), (QStringList { "FOO"_q, "GIT_CONFIG_A"_q, "HOME"_q, "PATH"_q, "PYTHONSTARTUP"_q }));
    // Keys are trimmed; a blank one, or one that is no variable name, reaches nobody.
    const ExecEnvironment tricky { { " term "_q, "xterm"_q }, { "  "_q, "x"_q }, { "A=B"_q, "x"_q },
        { "NODE_ENV"_q, "a\0b"_q } };
    const ExecEnvironment cleaned = HostEnvSanitizer::sanitize(tricky, true, inherited);
    EXPECT_EQ(cleaned.value("term"_q), "xterm"_q);
    EXPECT_EQ(cleaned.size(), plain.size() + 1);
    EXPECT_EQ(HostEnvSanitizer::refusedOverrideKeys(tricky, false), (QStringList { "A=B"_q, "NODE_ENV"_q }));
}

} // namespace
} // namespace vantrel::ExecRunEnvironmentTests
