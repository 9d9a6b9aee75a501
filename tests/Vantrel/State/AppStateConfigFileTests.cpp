#include "AppStateTestSupport.h"

#include "TestSupport.h"
#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Connection/ConnectionModeResolver.h"
#include "Vantrel/Onboarding/OnboardingConnection.h"
#include "Vantrel/Onboarding/OnboardingFlow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

void writeConfig(const char *json)
{
    const QString path = VantrelPaths::configURL();
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
}

} // namespace

TEST(AppStateConfigFile, WritesBackAndFollowsTheRealFile)
{
    IsolatedEnvironment env;
    writeConfig(R"({"gateway":{"mode":"local","port":19001},"agents":{"x":1}})");
    StateFixture f;
    AppStateDependencies deps = f.deps();
    deps.config = GatewayConfigAccess::file();
    AppState state(false, deps);
    EXPECT_EQ(state.connectionMode(), ConnectionMode::local);

    state.setRemoteTransport(RemoteTransport::direct);
    state.setRemoteUrl(QStringLiteral("wss://gw.example.com"));
    state.setConnectionMode(ConnectionMode::remote);
    ASSERT_TRUE(waitUntil([&] {
        const auto root = VantrelConfigFile::loadDict();
        const auto mode = VantrelConfigFile::gatewayMode(root);
        return mode == QStringLiteral("remote");
    }));
    const auto root = VantrelConfigFile::loadDict();
    EXPECT_TRUE(root.count(QStringLiteral("agents"))); // other keys are kept
    const auto &remote = root.at(QStringLiteral("gateway")).asObject().at(QStringLiteral("remote")).asObject();
    EXPECT_EQ(remote.at(QStringLiteral("url")).asString(), QStringLiteral("wss://gw.example.com"));
    EXPECT_EQ(remote.at(QStringLiteral("transport")).asString(), QStringLiteral("direct"));

    // An outside edit reaches the state through the watcher.
    writeConfig(R"({"gateway":{"mode":"local"}})");
    EXPECT_TRUE(waitUntil([&] { return state.connectionMode() == ConnectionMode::local; }, 5000));
}

TEST(AppStateConfigFile, AFailedWriteIsKeptAsTheLastError)
{
    IsolatedEnvironment env;
    // A folder where the file should be: every write fails.
    QDir().mkpath(VantrelPaths::configURL());
    StateFixture f;
    AppStateDependencies deps = f.deps();
    deps.config = GatewayConfigAccess::file();
    AppState state(false, deps);
    state.setConnectionMode(ConnectionMode::local);
    EXPECT_TRUE(waitUntil([&] { return state.lastConfigSyncError().has_value(); }));
    EXPECT_FALSE(state.lastConfigSyncError()->isEmpty());
}

// A file with a remote URL and no mode (as the development run script writes it): a user who
// never chose is taken to the remote gateway; one who chose "Configure later" stays
// unconfigured, through outside edits of the file and the next launch, and the connection page
// stays in the onboarding page order.
TEST(AppStateConfigFile, ConfigureLaterHoldsAgainstARemoteUrl)
{
    IsolatedEnvironment env;
    const char *scripted = R"({"gateway":{"port":19001,"remote":{"url":"ws://127.0.0.1:19001"}}})";
    writeConfig(scripted);
    StateFixture f;
    AppStateDependencies deps = f.deps();
    deps.config = GatewayConfigAccess::file();
    AppState state(false, deps);
    EXPECT_EQ(state.connectionMode(), ConnectionMode::remote);

    OnboardingConnection::Dependencies connectionDeps;
    connectionDeps.state = &state;
    connectionDeps.defaults = f.defaults;
    OnboardingConnection connection(std::move(connectionDeps));
    connection.selectUnconfiguredGateway();
    EXPECT_EQ(state.connectionMode(), ConnectionMode::unconfigured);
    ASSERT_TRUE(waitUntil([&] { return !VantrelConfigFile::gatewayMode(VantrelConfigFile::loadDict()); }));
    // The script writes its file again; the watcher reads it.
    writeConfig(scripted);
    const QString before = state.remoteUrl();
    writeConfig(R"({"gateway":{"port":19001,"remote":{"url":"ws://127.0.0.1:19002"}}})");
    ASSERT_TRUE(waitUntil([&] { return state.remoteUrl() != before; }, 5000));
    EXPECT_EQ(state.connectionMode(), ConnectionMode::unconfigured);
    EXPECT_TRUE(OnboardingFlow::pageOrder(state.connectionMode(), false).contains(OnboardingPage::connection));

    AppState relaunched(false, deps);
    EXPECT_EQ(relaunched.connectionMode(), ConnectionMode::unconfigured);

    // Picking a mode later ends the hold: the URL rule applies again once the file has no mode.
    state.setConnectionMode(ConnectionMode::local);
    EXPECT_FALSE(ConnectionModeResolver::choseToConfigureLater(*f.defaults));
}
