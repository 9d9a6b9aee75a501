#include "Vantrel/Gateway/PortGuardian.h"
#include "Vantrel/Platform/FakeProcessRunner.h"

#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace PortGuardianTests {

using namespace vantrel;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;

namespace {

// A machine seen through a fake runner: lsof lists `lsofOutput`, ps answers from
// `fullCommands`, kill succeeds for the signals in `killWorks`.
struct FakeMachine
{
    QString lsofOutput;
    QMap<QString, QString> fullCommands;
    QSet<QString> psTimesOut; // pids whose ps run ends at its limit
    QStringList killWorks { QStringLiteral("-TERM") };
    bool killTimesOut = false;
    QStringList killed; // "-TERM 42"
    int lsofRuns = 0;
    QStringList lsofPorts; // "-iTCP:23456", one per run

    ProcessOutcome answer(const ProcessSpec &spec)
    {
        const QString program = QFileInfo(spec.program).fileName();
        if (program == QLatin1String("ps")) {
            const QString pid = spec.arguments.value(1);
            if (psTimesOut.contains(pid))
                return FakeProcessRunner::timedOut();
            if (!fullCommands.contains(pid))
                return FakeProcessRunner::exited(1);
            return FakeProcessRunner::exited(0, fullCommands.value(pid).toUtf8() + "\n");
        }
        // Everything else goes through /usr/bin/env -- <tool> ...
        const QStringList args = spec.arguments.mid(1);
        const QString tool = QFileInfo(args.value(0)).fileName();
        if (tool == QLatin1String("lsof")) {
            ++lsofRuns;
            lsofPorts << args.filter(QStringLiteral("-iTCP:"));
            return lsofOutput.isEmpty() ? FakeProcessRunner::exited(1)
                                        : FakeProcessRunner::exited(0, lsofOutput.toUtf8());
        }
        if (tool == QLatin1String("kill")) {
            killed << args.value(1) + QLatin1Char(' ') + args.value(2);
            if (killTimesOut)
                return FakeProcessRunner::timedOut();
            return FakeProcessRunner::exited(killWorks.contains(args.value(1)) ? 0 : 1);
        }
        return FakeProcessRunner::exited(127);
    }
};

struct Harness
{
    QTemporaryDir dir;
    FakeMachine machine;
    FakeProcessRunner runner { [this](const ProcessSpec &spec) { return machine.answer(spec); } };
    QStringList log;
    std::optional<bool> answersAsGateway = false; // absent: no answer in time
    bool attachOnly = false;
    // While set and unsettled, the gateway question waits for it (an answer that takes long).
    std::shared_ptr<AsyncPromise<bool>> answerGate;
    int asks = 0;
    int asksUnderWay = 0;
    int mostAsksAtOnce = 0;
    uint otherUser = 4242;
    QSet<qint32> foreignPids;
    int gatewayPort = 23456;

    PortGuardian::Options options()
    {
        PortGuardian::Options o;
        o.runner = &runner;
        o.recordsPath = dir.filePath(QStringLiteral("Vantrel/port-guard.json"));
        o.gatewayPort = [this] { return gatewayPort; };
        o.answersAsGateway = [this](int) -> QCoro::Task<std::optional<bool>> {
            ++asks;
            mostAsksAtOnce = std::max(mostAsksAtOnce, ++asksUnderWay);
            if (const auto gate = answerGate)
                co_await gate->wait();
            --asksUnderWay;
            auto copy = answersAsGateway; // a copy: co_return moves from what it names
            co_return copy;
        };
        o.attachOnly = [this] { return attachOnly; };
        o.currentUser = 1000;
        o.processOwner
            = [this](qint32 pid) -> std::optional<uint> { return foreignPids.contains(pid) ? otherUser : 1000u; };
        o.logTap = [this](LogLevel, const QString &message) { log << message; };
        return o;
    }
};

QString lsof(std::initializer_list<std::pair<QString, QString>> processes)
{
    QString out;
    for (const auto &[pid, command] : processes)
        out += QStringLiteral("p") + pid + QStringLiteral("\nc") + command
            + QStringLiteral("\nf12\nn127.0.0.1:23456\n");
    return out;
}

} // namespace

TEST(PortGuardianParse, ListenersFromLsofFields)
{
    const auto listeners = PortGuardian::parseListeners(
        QStringLiteral("p101\ncnode\nf20\nn*:23456\np0\ncbad\npabc\ncworse\np202\nuroot\ncvantrel\n\np303\n"));
    ASSERT_EQ(listeners.size(), 2);
    EXPECT_EQ(listeners[0].pid, 101);
    EXPECT_EQ(listeners[0].command, QStringLiteral("node"));
    EXPECT_FALSE(listeners[0].user.has_value());
    EXPECT_EQ(listeners[1].pid, 202);
    EXPECT_EQ(listeners[1].command, QStringLiteral("vantrel"));
    EXPECT_EQ(listeners[1].user, QStringLiteral("root"));
}

TEST(PortGuardianSweep, UnconfiguredModeRunsNothing)
{
    Harness h;
    PortGuardian guardian(h.options());
    ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::unconfigured)));
    EXPECT_EQ(h.log,
        (QStringList { QStringLiteral("port sweep starting (mode=unconfigured)"),
            QStringLiteral("port sweep skipped (mode=unconfigured)") }));
    EXPECT_TRUE(h.runner.calls().empty());
}

TEST(PortGuardianSweep, NothingListening)
{
    Harness h;
    PortGuardian guardian(h.options());
    ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local)));
    EXPECT_EQ(
        h.log, (QStringList { QStringLiteral("port sweep starting (mode=local)"), QStringLiteral("port sweep done") }));
    const ProcessSpec &lsofRun = h.runner.calls().front();
    EXPECT_EQ(lsofRun.program, QStringLiteral("/usr/bin/env"));
    EXPECT_EQ(lsofRun.arguments.mid(2),
        (QStringList { QStringLiteral("-nP"), QStringLiteral("-iTCP:23456"), QStringLiteral("-sTCP:LISTEN"),
            QStringLiteral("-Fpcn") }));
    EXPECT_EQ(lsofRun.timeout, std::chrono::milliseconds(5000));
}

TEST(PortGuardianSweep, LocalModeDecisions)
{
    const struct
    {
        const char *name;
        QString command;
        std::optional<QString> full; // absent: ps answers nothing
        std::optional<bool> answersAsGateway; // absent: no answer in time
        bool foreign;
        QStringList killWorks;
        QStringList expectedKills;
        QString expectedLine;
    } cases[] = {
        { "daemon by its command line", QStringLiteral("node"),
            QStringLiteral("node /x/vantrel.mjs gateway-daemon --port 23456"), false, false,
            { QStringLiteral("-TERM") }, {},
            QStringLiteral("port 23456 already served by expected node\n(pid 77) — keeping") },
        { "tool by name", QStringLiteral("vantrel-gw"), std::nullopt, false, false, { QStringLiteral("-TERM") }, {},
            QStringLiteral("port 23456 already served by expected vantrel-gw\n(pid 77) — keeping") },
        { "tool name with longer command line", QStringLiteral("vantrel-gw"), QStringLiteral("vantrel-gw --other"),
            false, false, { QStringLiteral("-TERM") }, { QStringLiteral("-TERM 77") },
            QStringLiteral("port 23456 was held by vantrel-gw\n(pid 77); terminated") },
        { "stranger", QStringLiteral("node"), QStringLiteral("node server.js"), false, false,
            { QStringLiteral("-TERM") }, { QStringLiteral("-TERM 77") },
            QStringLiteral("port 23456 was held by node\n(pid 77); terminated") },
        { "stranger that answers as a gateway", QStringLiteral("python3"), QStringLiteral("python3 gw.py"), true, false,
            { QStringLiteral("-TERM") }, {},
            QStringLiteral("port 23456 answers as a gateway: python3\n(pid 77) — keeping") },
        { "stranger of another user", QStringLiteral("node"), QStringLiteral("node server.js"), false, true,
            { QStringLiteral("-TERM") }, {},
            QStringLiteral("port 23456 held by node\n(pid 77) of another user — not killing") },
        { "term refused, kill works", QStringLiteral("node"), QStringLiteral("node server.js"), false, false,
            { QStringLiteral("-KILL") }, { QStringLiteral("-TERM 77"), QStringLiteral("-KILL 77") },
            QStringLiteral("port 23456 was held by node\n(pid 77); terminated") },
        { "both refused", QStringLiteral("node"), QStringLiteral("node server.js"), false, false, {},
            { QStringLiteral("-TERM 77"), QStringLiteral("-KILL 77") },
            QStringLiteral("failed to terminate pid 77 on port 23456") },
        { "stranger that did not answer in time", QStringLiteral("python3"), QStringLiteral("python3 relay.py"),
            std::nullopt, false, { QStringLiteral("-TERM") }, {},
            QStringLiteral("port 23456 held by python3\n(pid 77) that did not answer in time — not killing") },
    };
    for (const auto &c : cases) {
        Harness h;
        h.machine.lsofOutput = lsof({ { QStringLiteral("77"), c.command } });
        if (c.full)
            h.machine.fullCommands.insert(QStringLiteral("77"), *c.full);
        h.machine.killWorks = c.killWorks;
        h.answersAsGateway = c.answersAsGateway;
        if (c.foreign)
            h.foreignPids.insert(77);
        PortGuardian guardian(h.options());
        ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local))) << c.name;
        EXPECT_EQ(h.machine.killed, c.expectedKills) << c.name;
        ASSERT_EQ(h.log.size(), 3) << c.name;
        EXPECT_EQ(h.log[1], c.expectedLine) << c.name;
    }
}

TEST(PortGuardianSweep, WhatIsUnknownIsKept)
{
    const struct
    {
        const char *name;
        bool attachOnly;
        bool psTimesOut;
        QString expectedLine;
    } cases[] = {
        { "attach-only", true, false,
            QStringLiteral("port 23456 held by node\n(pid 77) while attach-only — not killing") },
        { "command line not read in time", false, true,
            QStringLiteral("port 23456 held by node\n(pid 77), its command line unread in time — not killing") },
    };
    for (const auto &c : cases) {
        Harness h;
        h.machine.lsofOutput = lsof({ { QStringLiteral("77"), QStringLiteral("node") } });
        h.machine.fullCommands.insert(QStringLiteral("77"), QStringLiteral("node server.js"));
        if (c.psTimesOut)
            h.machine.psTimesOut.insert(QStringLiteral("77"));
        h.attachOnly = c.attachOnly;
        PortGuardian guardian(h.options());
        ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local))) << c.name;
        EXPECT_TRUE(h.machine.killed.isEmpty()) << c.name;
        EXPECT_EQ(h.asks, 0) << c.name;
        EXPECT_EQ(h.log.value(1), c.expectedLine) << c.name;
    }
}

TEST(PortGuardianSweep, KillThatTimesOutIsNotEscalated)
{
    Harness h;
    h.machine.lsofOutput = lsof({ { QStringLiteral("77"), QStringLiteral("node") } });
    h.machine.fullCommands.insert(QStringLiteral("77"), QStringLiteral("node server.js"));
    h.machine.killTimesOut = true;
    PortGuardian guardian(h.options());
    ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local)));
    EXPECT_EQ(h.machine.killed, QStringList { QStringLiteral("-TERM 77") });
    EXPECT_EQ(h.log.value(1), QStringLiteral("failed to terminate pid 77 on port 23456"));
}

TEST(PortGuardianSweep, SweepsRunOneAtATime)
{
    Harness h;
    h.machine.lsofOutput = lsof({ { QStringLiteral("77"), QStringLiteral("node") } });
    h.machine.fullCommands.insert(QStringLiteral("77"), QStringLiteral("node server.js"));
    h.answerGate = AsyncPromise<bool>::create();
    h.answersAsGateway = true;
    PortGuardian guardian(h.options());
    // As at launch: the launch's sweep, the applied mode's sweep and a later one for another mode.
    auto first = guardian.sweep(ConnectionMode::local);
    auto second = guardian.sweep(ConnectionMode::local);
    auto third = guardian.sweep(ConnectionMode::cloud);
    ASSERT_TRUE(test::waitUntil([&] { return h.asks > 0; }));
    // Let the others run as far as they would while the first waits for its answer.
    test::runPastArmedTimers({ &guardian });
    EXPECT_EQ(h.asks, 1);
    EXPECT_EQ(h.machine.lsofRuns, 1);
    h.answerGate->resolve(true);
    ASSERT_TRUE(runVoidTask(std::move(first)));
    ASSERT_TRUE(runVoidTask(std::move(second)));
    ASSERT_TRUE(runVoidTask(std::move(third)));
    EXPECT_EQ(h.mostAsksAtOnce, 1);
    EXPECT_TRUE(h.machine.killed.isEmpty());
    // The second joined the first; the third ran after it, on a look of its own.
    EXPECT_EQ(h.log.filter(QStringLiteral("port sweep starting")),
        (QStringList {
            QStringLiteral("port sweep starting (mode=local)"), QStringLiteral("port sweep starting (mode=cloud)") }));
    EXPECT_EQ(h.machine.lsofRuns, 2);
}

// A sweep asked for while one runs joins it only when it would ask the same: the same mode and
// the same gateway port. A port changed meanwhile (a new configuration applied) is swept after.
TEST(PortGuardianSweep, ASweepForAnotherPortRunsAfterTheRunningOne)
{
    Harness h;
    h.machine.lsofOutput = lsof({ { QStringLiteral("77"), QStringLiteral("node") } });
    h.machine.fullCommands.insert(QStringLiteral("77"), QStringLiteral("node server.js"));
    h.answerGate = AsyncPromise<bool>::create();
    h.answersAsGateway = true;
    PortGuardian guardian(h.options());
    auto first = guardian.sweep(ConnectionMode::local);
    ASSERT_TRUE(test::waitUntil([&] { return h.asks > 0; }));
    h.gatewayPort = 23457;
    auto second = guardian.sweep(ConnectionMode::local);
    auto third = guardian.sweep(ConnectionMode::local); // the same question as the second
    test::runPastArmedTimers({ &guardian });
    EXPECT_EQ(h.machine.lsofRuns, 1); // still one at a time
    h.answerGate->resolve(true);
    ASSERT_TRUE(runVoidTask(std::move(first)));
    ASSERT_TRUE(runVoidTask(std::move(second)));
    ASSERT_TRUE(runVoidTask(std::move(third)));
    EXPECT_EQ(h.machine.lsofPorts, (QStringList { QStringLiteral("-iTCP:23456"), QStringLiteral("-iTCP:23457") }));
    EXPECT_EQ(h.log.filter(QStringLiteral("port sweep starting")).size(), 2);
    EXPECT_EQ(h.mostAsksAtOnce, 1);
}

TEST(PortGuardianSweep, RemoteAndCloudKeepTheGatewayPortListener)
{
    for (const ConnectionMode mode : { ConnectionMode::remote, ConnectionMode::cloud }) {
        Harness h;
        h.machine.lsofOutput = lsof({ { QStringLiteral("88"), QStringLiteral("ssh") } });
        PortGuardian guardian(h.options());
        ASSERT_TRUE(runVoidTask(guardian.sweep(mode)));
        EXPECT_TRUE(h.machine.killed.isEmpty());
        EXPECT_EQ(h.log.value(1), QStringLiteral("port 23456 already served by expected ssh\n(pid 88) — keeping"));
    }
}

TEST(PortGuardianSweep, InvalidPidNeverReachesKill)
{
    Harness h;
    h.machine.lsofOutput = QStringLiteral("p0\ncnode\np-5\ncnode\n");
    PortGuardian guardian(h.options());
    ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local)));
    EXPECT_TRUE(h.machine.killed.isEmpty());
}

TEST(PortGuardianReport, Table)
{
    using Status = PortGuardian::PortReport::Status;
    const QList<PortGuardian::Listener> none;
    const QList<PortGuardian::Listener> python { { 12, QStringLiteral("python3"), QStringLiteral("python3"), {} } };
    const QList<PortGuardian::Listener> ssh { { 34, QStringLiteral("ssh"), QStringLiteral("ssh -L"), {} },
        { 35, QStringLiteral("node"), QStringLiteral("node"), {} } };
    const struct
    {
        QList<PortGuardian::Listener> listeners;
        ConnectionMode mode;
        std::optional<bool> tunnel;
        Status status;
        QString text;
        int offenders;
    } cases[] = {
        { none, ConnectionMode::local, std::nullopt, Status::missing,
            QStringLiteral("Nothing is listening on 23456 (Gateway websocket (node/tsx))."), 0 },
        { python, ConnectionMode::local, std::nullopt, Status::interference,
            QStringLiteral("Port 23456 is held by python3 (12), expected Gateway websocket (node/tsx)."), 1 },
        { ssh, ConnectionMode::remote, false, Status::interference,
            QStringLiteral("Port 23456 is served by ssh (34), node (35), but the SSH tunnel is unhealthy."), 2 },
        { ssh, ConnectionMode::remote, true, Status::ok, QStringLiteral("Port 23456 is served by ssh (34), node (35)."),
            0 },
        { python, ConnectionMode::cloud, std::nullopt, Status::ok,
            QStringLiteral("Port 23456 is served by python3 (12)."), 0 },
    };
    for (const auto &c : cases) {
        const auto report = PortGuardian::buildReport(23456, c.listeners, c.mode, c.tunnel, 23456);
        EXPECT_EQ(report.status, c.status) << c.text.toStdString();
        EXPECT_EQ(report.text, c.text);
        EXPECT_EQ(report.offenders.size(), c.offenders) << c.text.toStdString();
        EXPECT_EQ(report.listeners.size(), c.listeners.size());
    }
}

TEST(PortGuardianDiagnose, UnconfiguredIsEmptyAndRemoteProbesTheTunnel)
{
    Harness h;
    h.machine.lsofOutput = lsof({ { QStringLiteral("34"), QStringLiteral("ssh") } });
    // The tunnel probe is real: point it at a loopback port that nothing serves.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    auto options = h.options();
    options.gatewayPort = [port] { return port; };
    PortGuardian guardian(options);
    const auto none = runTask(guardian.diagnose(ConnectionMode::unconfigured));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    // Nothing answers HTTP on the (fake) port: the tunnel is unhealthy.
    const auto reports = runTask(guardian.diagnose(ConnectionMode::remote));
    ASSERT_TRUE(reports && reports->size() == 1);
    EXPECT_TRUE(reports->first().text.endsWith(QStringLiteral(", but the SSH tunnel is unhealthy.")));
}

TEST(PortGuardianRecords, RecordReplaceRemoveAndReload)
{
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Vantrel/port-guard.json"));
    {
        PortGuardian guardian(h.options());
        guardian.record(100, 7, QStringLiteral("/usr/bin/ssh"), ConnectionMode::remote);
        guardian.record(101, 8, QStringLiteral("ssh"), ConnectionMode::remote);
        guardian.record(102, 7, QStringLiteral("/usr/bin/ssh"), ConnectionMode::local);
        ASSERT_EQ(guardian.records().size(), 2);
        EXPECT_EQ(guardian.records().last().pid, 7);
        EXPECT_EQ(guardian.records().last().port, 102);
        EXPECT_EQ(guardian.records().last().mode, QStringLiteral("local"));

        // Nothing to drop: the file is not written (it stays gone).
        QFile::remove(file);
        guardian.removeRecord(999);
        EXPECT_FALSE(QFile::exists(file));
        guardian.removeRecord(8);
        EXPECT_EQ(guardian.records().size(), 1);
    }
    PortGuardian reloaded(h.options());
    ASSERT_EQ(reloaded.records().size(), 1);
    EXPECT_EQ(reloaded.records().first().pid, 7);
}

TEST(PortGuardianRecords, BrokenFileCountsAsEmptyAndIsOverwritten)
{
    for (const QByteArray &content :
        { QByteArray("not json"), QByteArray(R"([{"port":1,"pid":2,"command":"x","mode":"local"}])") }) {
        Harness h;
        test::writeFile(h.dir.filePath(QStringLiteral("Vantrel/port-guard.json")), content);
        PortGuardian guardian(h.options());
        EXPECT_TRUE(guardian.records().isEmpty());
        guardian.record(5, 6, QStringLiteral("ssh"), ConnectionMode::remote);
        PortGuardian reloaded(h.options());
        EXPECT_EQ(reloaded.records().size(), 1);
    }
}

} // namespace PortGuardianTests
