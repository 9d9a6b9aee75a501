// The Debug tab's port tools: the port check and the guarded kill against listeners the test
// owns, and the tunnel reset.
#include "DebugControllerFixture.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace Qt::StringLiterals;
using namespace DebugControllerFixture;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

// ---- ports ----

TEST_F(DebugController, PortCheckFindsTheListenerAndAnUnexpectedOneIsKilledAtOnce)
{
    Listener listener;
    ASSERT_GT(listener.port(), 0);
    ASSERT_NE(listener.port(), 18789);
    context.environment.insert(u"VANTREL_GATEWAY_PORT"_s, QString::number(listener.port()));
    defaults->set(u"vantrel.onboardingSeen"_s, UserDefaults::Value(true)); // local mode
    PortGuardian::Options options;
    options.recordsPath = isolated.path(u"port-guard.json"_s);
    const int port = listener.port();
    options.gatewayPort = [port] { return port; };
    PortGuardian guardian(options);
    DebugSettingsController::Dependencies d = deps();
    d.diagnosePorts = [&guardian](ConnectionMode mode) { return guardian.diagnose(mode); };
    DebugSettingsController controller(d);
    EXPECT_EQ(controller.ports().gatewayPort(), port);
    EXPECT_EQ(controller.ports().connectionMode(), ConnectionMode::local);

    QSignalSpy confirmations(&controller.ports(), &DebugPortTools::killConfirmationRequested);
    ASSERT_TRUE(runVoidTask(controller.ports().runPortCheck()));
    EXPECT_FALSE(controller.ports().portCheckInFlight());
    ASSERT_EQ(controller.ports().portReports().size(), 1);
    const PortGuardian::PortReport &report = controller.ports().portReports().first();
    EXPECT_EQ(report.port, port);
    ASSERT_EQ(report.listeners.size(), 1);
    EXPECT_EQ(report.listeners.first().pid, listener.pid());
    EXPECT_FALSE(report.listeners.first().expected);
    EXPECT_EQ(report.listeners.first().command, u"perl"_s);

    // A pid the check did not list is never signalled.
    Listener bystander;
    ASSERT_TRUE(runVoidTask(controller.ports().requestKill(bystander.pid())));
    EXPECT_TRUE(bystander.running());
    EXPECT_FALSE(controller.ports().portKillStatus());

    const qint32 pid = listener.pid(); // the process forgets it once it has ended
    ASSERT_TRUE(runVoidTask(controller.ports().requestKill(pid)));
    EXPECT_EQ(confirmations.count(), 0);
    EXPECT_TRUE(listener.endsWithin(5000));
    EXPECT_EQ(controller.ports().portKillStatus(), u"Sent kill to "_s + QString::number(pid) + u"."_s);
    ASSERT_EQ(controller.ports().portReports().size(), 1);
    EXPECT_TRUE(controller.ports().portReports().first().listeners.isEmpty()); // checked again after the kill
    EXPECT_TRUE(bystander.running());
}

TEST_F(DebugController, AnExpectedListenerWaitsForConfirmation)
{
    Listener listener;
    ASSERT_GT(listener.port(), 0);
    int checks = 0;
    DebugSettingsController::Dependencies d = deps();
    d.diagnosePorts = [&checks](ConnectionMode) -> QCoro::Task<QList<PortGuardian::PortReport>> {
        ++checks;
        co_return QList<PortGuardian::PortReport> {};
    };
    DebugSettingsController controller(d);
    PortGuardian::PortReport report;
    report.port = listener.port();
    report.listeners = { { listener.pid(), u"node"_s, u"node gateway.js"_s, std::nullopt, true } };
    controller.ports().showPortReports({ report });
    QSignalSpy confirmations(&controller.ports(), &DebugPortTools::killConfirmationRequested);

    ASSERT_TRUE(runVoidTask(controller.ports().requestKill(listener.pid())));
    ASSERT_EQ(confirmations.count(), 1);
    ASSERT_TRUE(controller.ports().pendingKill());
    EXPECT_EQ(controller.ports().pendingKill()->pid, listener.pid());
    controller.ports().cancelPendingKill();
    EXPECT_FALSE(controller.ports().pendingKill());
    EXPECT_TRUE(listener.running());
    EXPECT_FALSE(controller.ports().portKillStatus());
    EXPECT_EQ(checks, 0);
    ASSERT_TRUE(runVoidTask(controller.ports().confirmPendingKill())); // nothing pending: nothing happens
    EXPECT_TRUE(listener.running());

    ASSERT_TRUE(runVoidTask(controller.ports().requestKill(listener.pid())));
    ASSERT_TRUE(runVoidTask(controller.ports().confirmPendingKill()));
    EXPECT_TRUE(listener.endsWithin(5000));
    EXPECT_EQ(checks, 1);
}

TEST_F(DebugController, AFailedKillIsReportedAndTheListIsNotRefreshed)
{
    int checks = 0;
    DebugSettingsController::Dependencies d = deps();
    d.diagnosePorts = [&checks](ConnectionMode) -> QCoro::Task<QList<PortGuardian::PortReport>> {
        ++checks;
        co_return QList<PortGuardian::PortReport> {};
    };
    DebugSettingsController controller(d);
    // The app's own pid listed as a stranger: refused without a signal.
    const qint32 own = qint32(QCoreApplication::applicationPid());
    PortGuardian::PortReport report;
    report.port = 40404;
    report.listeners = { { own, u"VantrelTests"_s, u"VantrelTests"_s, std::nullopt, false } };
    controller.ports().showPortReports({ report });
    ASSERT_TRUE(runVoidTask(controller.ports().requestKill(own)));
    EXPECT_EQ(controller.ports().portKillStatus(), u"Kill "_s + QString::number(own) + u" failed: invalid pid"_s);
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(controller.ports().portReports().size(), 1);
}

TEST_F(DebugController, TunnelResetAlwaysEndsWithAPortCheck)
{
    int checks = 0;
    DebugSettingsController::Dependencies d = deps();
    d.diagnosePorts = [&checks](ConnectionMode) -> QCoro::Task<QList<PortGuardian::PortReport>> {
        ++checks;
        co_return QList<PortGuardian::PortReport> {};
    };
    d.resetTunnel = []() -> QCoro::Task<DebugActionResult> {
        co_return DebugActionResult::failure(u"Remote mode is not enabled."_s);
    };
    DebugSettingsController controller(d);
    ASSERT_TRUE(runVoidTask(controller.ports().resetGatewayTunnel()));
    EXPECT_EQ(controller.ports().tunnelResetStatus(), u"Remote mode is not enabled."_s);
    EXPECT_FALSE(controller.ports().tunnelResetInFlight());
    EXPECT_EQ(checks, 1);
}
