#include "AppStateTestSupport.h"

#include "TestSupport.h"
#include "Vantrel/Connection/HostedGateway.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
using protocol::AnyCodable;
using Object = AnyCodable::Object;
namespace Keys = AppDefaultsKeys;

namespace {

Object parse(const char *json)
{
    return protocol::Json::parse(QByteArray(json))->asObject();
}

QByteArray serialize(const Object &o)
{
    return *protocol::Json::serialize(AnyCodable(o));
}

} // namespace

TEST(AppStateConfigSync, SyncedGatewayRootTable)
{
    struct Case
    {
        const char *name;
        const char *file;
        ConnectionMode mode;
        RemoteTransport transport;
        const char *target;
        const char *url;
        const char *token;
        bool dirty;
        std::optional<const char *> expected; // none: unchanged
    };
    const Case cases[] = {
        { "unconfigured drops the mode and the empty section", R"({"gateway":{"mode":"local"},"x":1})",
            ConnectionMode::unconfigured, RemoteTransport::ssh, "", "", "", false, R"({"x":1})" },
        { "unconfigured leaves a non-string mode", R"({"gateway":{"mode":3}})", ConnectionMode::unconfigured,
            RemoteTransport::ssh, "", "", "", false, std::nullopt },
        { "local with a padded mode is already in line", R"({"gateway":{"mode":" local "}})", ConnectionMode::local,
            RemoteTransport::ssh, "", "", "", false, std::nullopt },
        { "cloud writes the hosted gateway and keeps the ssh target", R"({"gateway":{"remote":{"sshTarget":"me@h"}}})",
            ConnectionMode::cloud, RemoteTransport::direct, "", "", "", false,
            R"({"gateway":{"mode":"remote","remote":{"sshTarget":"me@h","token":"T0K","transport":"direct","url":"wss://hosted.example"}}})" },
        { "ssh target without an earlier url", R"({})", ConnectionMode::remote, RemoteTransport::ssh,
            "ssh 10.1.2.3:2222", "", "", false,
            R"({"gateway":{"mode":"remote","remote":{"sshIdentity":"~/.ssh/id","sshTarget":"10.1.2.3:2222","url":"ws://10.1.2.3:18789"}}})" },
        { "ssh target read as the tunnel reads it: every \"ssh \" goes", R"({})", ConnectionMode::remote,
            RemoteTransport::ssh, " ssh ssh bob@10.1.2.3:2222 ", "", "", false,
            R"({"gateway":{"mode":"remote","remote":{"sshIdentity":"~/.ssh/id","sshTarget":"bob@10.1.2.3:2222","url":"ws://10.1.2.3:18789"}}})" },
        { "ssh target keeps the earlier scheme and port", R"({"gateway":{"remote":{"url":"wss://10.9.8.7:443"}}})",
            ConnectionMode::remote, RemoteTransport::ssh, "10.1.2.3:2222", "", "", false,
            R"({"gateway":{"mode":"remote","remote":{"sshIdentity":"~/.ssh/id","sshTarget":"10.1.2.3:2222","url":"wss://10.1.2.3:443"}}})" },
        { "an untouched token is never written",
            R"({"gateway":{"mode":"remote","remote":{"transport":"direct","url":"wss://r.example","token":"old"}}})",
            ConnectionMode::remote, RemoteTransport::direct, "", "wss://r.example", "new", false, std::nullopt },
        { "an edited token is written",
            R"({"gateway":{"mode":"remote","remote":{"transport":"direct","url":"wss://r.example","token":"old"}}})",
            ConnectionMode::remote, RemoteTransport::direct, "", "wss://r.example", "new", true,
            R"({"gateway":{"mode":"remote","remote":{"token":"new","transport":"direct","url":"wss://r.example"}}})" },
        { "a cleared token is removed",
            R"({"gateway":{"mode":"remote","remote":{"transport":"direct","url":"wss://r.example","token":"old"}}})",
            ConnectionMode::remote, RemoteTransport::direct, "", "wss://r.example", "", true,
            R"({"gateway":{"mode":"remote","remote":{"transport":"direct","url":"wss://r.example"}}})" },
        { "a rejected url leaves the file's url",
            R"({"gateway":{"mode":"remote","remote":{"transport":"direct","url":"wss://keep"}}})",
            ConnectionMode::remote, RemoteTransport::direct, "", "ws://10.0.0.9", "", false, std::nullopt },
        { "a direct ws url to loopback gets its port", R"({"gateway":{"mode":"remote"}})", ConnectionMode::remote,
            RemoteTransport::direct, "", " ws://127.0.0.1 ", "", false,
            R"({"gateway":{"mode":"remote","remote":{"transport":"direct","url":"ws://127.0.0.1:18789"}}})" },
    };
    for (const auto &c : cases) {
        const Object file = parse(c.file);
        const auto result = AppState::syncedGatewayRoot(file, c.mode, c.transport, QString::fromUtf8(c.target),
            QStringLiteral("~/.ssh/id"), QString::fromUtf8(c.url), QString::fromUtf8(c.token), c.dirty,
            QStringLiteral("wss://hosted.example"), QStringLiteral("T0K"));
        if (c.expected) {
            EXPECT_TRUE(result.changed) << c.name;
            EXPECT_EQ(serialize(result.root), serialize(parse(*c.expected))) << c.name;
        } else {
            EXPECT_FALSE(result.changed) << c.name << ": " << serialize(result.root).constData();
        }
    }
}

TEST(AppStateConfigSync, LoadsConnectionSettingsAtStart)
{
    StateFixture f;
    f.config->setJson(R"({"gateway":{"mode":"remote","remote":{"url":"ws://gw.lan:18789","token":7}}})");
    auto state = f.make();
    EXPECT_EQ(state->connectionMode(), ConnectionMode::remote);
    EXPECT_EQ(state->remoteTransport(), RemoteTransport::ssh);
    EXPECT_EQ(state->remoteTarget(), QStringLiteral("alice@gw.lan"));
    EXPECT_FALSE(f.defaults->contains(Keys::remoteTarget)); // derived, not stored
    EXPECT_EQ(state->remoteUrl(), QStringLiteral("ws://gw.lan:18789"));
    EXPECT_TRUE(state->remoteToken().isEmpty());
    EXPECT_TRUE(state->remoteTokenUnsupported());
    EXPECT_FALSE(state->remoteTokenDirty());

    state->setRemoteToken(QStringLiteral("typed"));
    EXPECT_FALSE(state->remoteTokenUnsupported());
    EXPECT_TRUE(state->remoteTokenDirty());
}

TEST(AppStateConfigSync, OutsideEditsAreFollowed)
{
    struct Case
    {
        const char *name;
        ConnectionMode start;
        const char *edit;
        ConnectionMode expected;
    };
    const Case cases[] = {
        { "remote in the file keeps cloud", ConnectionMode::cloud,
            R"({"gateway":{"mode":"remote","remote":{"url":"wss://x.example"}}})", ConnectionMode::cloud },
        { "local in the file switches", ConnectionMode::cloud, R"({"gateway":{"mode":"local"}})",
            ConnectionMode::local },
        { "a capital mode falls to the url rule", ConnectionMode::local,
            R"({"gateway":{"mode":"Remote","remote":{"url":"wss://x.example"}}})", ConnectionMode::remote },
        { "a capital mode without url changes nothing", ConnectionMode::local, R"({"gateway":{"mode":"Remote"}})",
            ConnectionMode::local },
    };
    for (const auto &c : cases) {
        StateFixture f;
        f.defaults->setString(Keys::connectionMode, rawValue(c.start));
        auto state = f.make();
        ASSERT_EQ(state->connectionMode(), c.start) << c.name;
        ASSERT_TRUE(f.config->changed) << c.name;
        f.config->setJson(c.edit);
        f.config->changed();
        drainEvents();
        EXPECT_EQ(state->connectionMode(), c.expected) << c.name;
    }
}

TEST(AppStateConfigSync, AFileTokenWinsOverAnUnsavedEdit)
{
    StateFixture f;
    f.config->setJson(
        R"({"gateway":{"mode":"remote","remote":{"transport":"direct","url":"wss://r.example","token":"a"}}})");
    auto state = f.make();
    f.config->failWith = QStringLiteral("disk full"); // keep the edit unsaved
    state->setRemoteToken(QStringLiteral("edited"));
    drainEvents();
    f.config->failWith.reset();
    f.config->setJson(
        R"({"gateway":{"mode":"remote","remote":{"transport":"direct","url":"wss://r.example","token":"b"}}})");
    f.config->changed();
    drainEvents();
    EXPECT_EQ(state->remoteToken(), QStringLiteral("b"));
    EXPECT_FALSE(state->remoteTokenDirty());
}

TEST(AppStateConfigSync, ChangingOnlyTheIdentityLeavesTheFileAlone)
{
    StateFixture f;
    f.config->setJson(R"({"gateway":{"mode":"remote","remote":{"sshTarget":"me@h","url":"ws://h:18789"}}})");
    f.defaults->setString(Keys::remoteTarget, QStringLiteral("me@h"));
    auto state = f.make();
    drainEvents();
    state->setRemoteIdentity(QStringLiteral("/keys/id"));
    drainEvents();
    EXPECT_EQ(f.config->saves, 0);
    state->setRemoteTarget(QStringLiteral("me@h"));
    drainEvents();
    EXPECT_EQ(f.config->saves, 1);
    EXPECT_TRUE(f.config->json().contains("\"sshIdentity\":\"/keys/id\""));
}

TEST(AppStateConfigSync, AFailedWriteIsReportedAndKeptUntilAWriteSucceeds)
{
    StateFixture f;
    auto state = f.make();
    f.config->failWith = QStringLiteral("Permission denied");
    state->setConnectionMode(ConnectionMode::local);
    drainEvents();
    EXPECT_EQ(state->lastConfigSyncError(), QStringLiteral("Permission denied"));
    EXPECT_EQ(state->connectionMode(), ConnectionMode::local); // the field keeps its value
    f.config->failWith.reset();
    state->syncGatewayConfigNow();
    EXPECT_FALSE(state->lastConfigSyncError());
    EXPECT_EQ(f.config->json(), QByteArray(R"({"gateway":{"mode":"local"}})"));
}

// A burst of changes is one write, also when that write fails and leaves the file as it was (each
// change used to try again: a folder behind a dangling link logged six failures at start).
TEST(AppStateConfigSync, ABurstOfChangesIsOneWriteEvenWhenItFails)
{
    StateFixture f;
    f.defaults->setString(Keys::hostedGatewayUrl, QStringLiteral("wss://hosted.example"));
    auto state = f.make();
    drainEvents();
    f.config->failWith = QStringLiteral("No such file or directory");
    state->applyCloudGatewayDefaultsForOnboardingIfNeeded();
    drainEvents();
    EXPECT_EQ(f.config->attempts, 1);
    state->setRemoteTransport(RemoteTransport::ssh);
    state->setRemoteTarget(QStringLiteral("me@gw.example"));
    state->setConnectionMode(ConnectionMode::remote);
    drainEvents();
    EXPECT_EQ(f.config->attempts, 2);
    EXPECT_EQ(state->lastConfigSyncError(), QStringLiteral("No such file or directory"));
}

TEST(AppStateConfigSync, HostedGatewayDefaultsApplyOnlyWithoutARemoteUrl)
{
    {
        StateFixture f;
        f.defaults->setString(Keys::connectionMode, QStringLiteral("local"));
        f.defaults->setString(Keys::hostedGatewayUrl, QStringLiteral("wss://hosted.example"));
        auto state = f.make();
        state->applyCloudGatewayDefaultsForOnboardingIfNeeded();
        EXPECT_EQ(state->connectionMode(), ConnectionMode::cloud);
        EXPECT_EQ(state->remoteTransport(), RemoteTransport::direct);
        EXPECT_TRUE(state->remoteTokenDirty());
        EXPECT_EQ(f.config->saves, 1);
        const QByteArray json = f.config->json();
        EXPECT_TRUE(json.contains("\"url\":\"wss://hosted.example\""));
        EXPECT_TRUE(json.contains(HostedGateway::token(*f.defaults).toUtf8()));
        drainEvents();
        EXPECT_EQ(f.config->saves, 1); // the queued write-backs find nothing left

        // After a restart the file reads back as remote with the direct transport.
        StateFixture g;
        g.config->root = f.config->root;
        auto restarted = g.make();
        EXPECT_EQ(restarted->connectionMode(), ConnectionMode::remote);
        EXPECT_EQ(restarted->remoteTransport(), RemoteTransport::direct);
    }
    {
        StateFixture f;
        f.config->setJson(R"({"gateway":{"mode":"local","remote":{"url":"wss://mine.example"}}})");
        auto state = f.make();
        state->applyCloudGatewayDefaultsForOnboardingIfNeeded();
        EXPECT_EQ(state->connectionMode(), ConnectionMode::local);
    }
}
