#include "Vantrel/ExecApprovals/ExecApprovalsPromptPresenter.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovals/ExecHostExecutor.h"

#include "../Support/ScriptedApprovalPresenter.h"
#include "ExecTestText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace exectest;

struct ExecutorFixture
{
    test::IsolatedEnvironment env;
    test::ScriptedApprovalPresenter presenter;
    bool screenGranted = false;
    int screenQueries = 0;
    ExecHostExecutor executor { ExecHostExecutor::Dependencies { &presenter, nullptr,
        [this]() -> QCoro::Task<bool> {
            ++screenQueries;
            auto copy = screenGranted;
            co_return copy;
        },
        {} } };

    ExecHostResponse run(ExecHostRequest request)
    {
        return test::runTask(executor.handle(std::move(request)), 15000).value_or(ExecHostResponse {});
    }

    static void policy(ExecSecurity security, ExecAsk ask)
    {
        ExecApprovalsStore::updateDefaults([&](ExecApprovalsDefaults &d) {
            d.security = security;
            d.ask = ask;
        });
    }
};

ExecHostRequest request(QStringList argv)
{
    ExecHostRequest r;
    r.command = std::move(argv);
    return r;
}

TEST(ExecHostExecutor, RefusalsCarryTheirErrors)
{
    ExecutorFixture f;
    EXPECT_EQ(f.run(request({})).error->message, QStringLiteral("command required"));
    ExecHostRequest mismatch = request({ "ls"_q });
    mismatch.rawCommand = QStringLiteral("rm -rf /");
    EXPECT_EQ(f.run(mismatch).error->reason, QStringLiteral("invalid"));
    const ExecHostResponse denied = f.run(request({ "printf"_q, "x"_q }));
    EXPECT_FALSE(denied.ok);
    EXPECT_EQ(denied.error->code, QStringLiteral("UNAVAILABLE"));
    EXPECT_EQ(denied.error->message, QStringLiteral("SYSTEM_RUN_DISABLED: security=deny"));
    ExecutorFixture::policy(ExecSecurity::allowlist, ExecAsk::off);
    EXPECT_EQ(f.run(request({ "printf"_q, "x"_q })).error->reason, QStringLiteral("allowlist-miss"));
    EXPECT_TRUE(f.presenter.seen.isEmpty());
}

TEST(ExecHostExecutor, RunsWithExactlyTheSanitisedEnvironment)
{
    ExecutorFixture f;
    ExecutorFixture::policy(ExecSecurity::full, ExecAsk::off);
    qputenv("LD_EXEC_TEST", "leaked");
    qputenv("EXEC_TEST_KEPT", "kept");
    ExecHostRequest r
        = request({ "sh"_q, "-c"_q, "printf '%s/%s/%s' \"${LD_EXEC_TEST:-none}\" \"$EXEC_TEST_KEPT\" \"$LANG\""_q });
    r.env = ExecEnvironment { { "LANG"_q, "C.UTF-8"_q }, { "LD_PRELOAD"_q, "/x.so"_q } };
    const ExecHostResponse response = f.run(r);
    qunsetenv("LD_EXEC_TEST");
    qunsetenv("EXEC_TEST_KEPT");
    ASSERT_TRUE(response.ok);
    ASSERT_TRUE(response.payload);
    EXPECT_EQ(response.payload->stdoutText, QStringLiteral("none/kept/C.UTF-8"));
    EXPECT_EQ(response.payload->exitCode, 0);

    const ExecHostResponse failed = f.run(request({ "sh"_q, "-c"_q, "echo oops >&2; exit 3"_q }));
    EXPECT_TRUE(failed.ok);
    EXPECT_EQ(failed.payload->exitCode, 3);
    EXPECT_FALSE(failed.payload->success);
    EXPECT_EQ(failed.payload->stderrText, QStringLiteral("oops\n"));
    EXPECT_EQ(failed.payload->error, QStringLiteral("exit 3"));

    ExecHostRequest slow = request({ "sleep"_q, "30"_q });
    slow.timeoutMs = 100;
    const ExecHostResponse timedOut = f.run(slow);
    EXPECT_TRUE(timedOut.ok);
    EXPECT_TRUE(timedOut.payload->timedOut);
    EXPECT_FALSE(timedOut.payload->exitCode);
    EXPECT_EQ(timedOut.payload->error, QStringLiteral("timeout"));
}

TEST(ExecHostExecutor, AllowAlwaysStoresEachExecutableBeforeRunning)
{
    ExecutorFixture f;
    ExecutorFixture::policy(ExecSecurity::allowlist, ExecAsk::onMiss);
    f.presenter.answer = ExecApprovalDecision::allowAlways;
    ExecHostRequest r = request({ "sh"_q, "-c"_q, "printf a && printf b"_q });
    r.needsScreenRecording = true;
    r.agentId = QStringLiteral(" ops ");
    const ExecHostResponse refused = f.run(r);
    EXPECT_EQ(refused.error->message, QStringLiteral("PERMISSION_MISSING: screenRecording"));
    ASSERT_EQ(f.presenter.seen.size(), 1);
    EXPECT_EQ(f.presenter.seen.first().command, QStringLiteral("printf a && printf b"));
    EXPECT_EQ(f.presenter.seen.first().host, QStringLiteral("node"));
    EXPECT_EQ(f.presenter.seen.first().agentId, QStringLiteral("ops"));
    const QList<ExecAllowlistEntry> stored = ExecApprovalsStore::resolve(QStringLiteral("ops")).allowlist;
    ASSERT_EQ(stored.size(), 1); // one distinct executable
    EXPECT_TRUE(stored.first().pattern.endsWith("/printf"_q));

    // Now covered by the allowlist: runs without asking and stamps the entry once.
    f.screenGranted = true;
    const ExecHostResponse ran = f.run(r);
    ASSERT_TRUE(ran.ok);
    EXPECT_EQ(ran.payload->stdoutText, QStringLiteral("ab"));
    EXPECT_EQ(f.presenter.seen.size(), 1);
    const ExecAllowlistEntry stamped = ExecApprovalsStore::resolve(QStringLiteral("ops")).allowlist.first();
    EXPECT_EQ(stamped.lastUsedCommand, QStringLiteral("printf a && printf b"));

    f.presenter.answer = ExecApprovalDecision::deny;
    ExecutorFixture::policy(ExecSecurity::allowlist, ExecAsk::always);
    EXPECT_EQ(f.run(request({ "printf"_q, "x"_q })).error->reason, QStringLiteral("user-denied"));
}

TEST(ExecHostExecutor, FullSecurityStoresNothingAndScreenCheckOnlyWhenAsked)
{
    ExecutorFixture f;
    ExecutorFixture::policy(ExecSecurity::full, ExecAsk::off);
    ExecHostRequest r = request({ "printf"_q, "x"_q });
    r.approvalDecision = ExecApprovalDecision::allowAlways;
    EXPECT_TRUE(f.run(r).ok);
    EXPECT_TRUE(ExecApprovalsStore::resolve().allowlist.isEmpty());
    EXPECT_EQ(f.screenQueries, 0);
}

// Output past the cap keeps the whole characters that fit and says it was cut, on both
// streams; the run still answers with its own result.
TEST(ExecHostExecutor, OutputPastTheCapEndsOnACharacter)
{
    ExecutorFixture f;
    ExecutorFixture::policy(ExecSecurity::full, ExecAsk::off);
    ShellExecutor::Options shell;
    shell.outputCap = 5;
    ExecHostExecutor capped { ExecHostExecutor::Dependencies { &f.presenter, nullptr, {}, shell } };
    const auto response = test::runTask(
        capped.handle(request({ "sh"_q, "-c"_q, "printf 'aaaa\\303\\251bb'; printf 'xxx\\342\\202\\254' >&2"_q })),
        15000);
    ASSERT_TRUE(response && response->ok && response->payload);
    EXPECT_TRUE(response->payload->success);
    EXPECT_EQ(response->payload->stdoutText, "aaaa\n[output truncated: more than 5 bytes]"_q);
    EXPECT_EQ(response->payload->stderrText, "xxx\n[output truncated: more than 5 bytes]"_q);
}

} // namespace
} // namespace vantrel
