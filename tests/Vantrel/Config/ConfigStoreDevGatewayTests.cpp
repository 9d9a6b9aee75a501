// The configuration store against the development gateway over loopback.

#include "DevGateway.h"
#include "LoopbackGatewayRequester.h"

#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "VantrelProtocol/Json.h"

#include "ConfigTestSupport.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
using protocol::AnyCodable;
using vantrel::devgateway::DevGateway;
using vantrel::devgateway::DevGatewayOptions;

namespace {

AnyCodable json(const char *text)
{
    return *protocol::Json::parse(QByteArrayView(text));
}

class ConfigStoreDevGatewayTest : public ::testing::Test
{
protected:
    IsolatedEnvironment environment;
    ConfigHooksGuard hooks { fixedHooks() };
    std::unique_ptr<DevGateway> gateway;
    std::shared_ptr<LoopbackGatewayRequester> requester;
    bool remote = false;
    std::unique_ptr<ConfigStore> store;

    void SetUp() override
    {
        DevGatewayOptions options;
        options.token = QStringLiteral("dev-token");
        options.tickIntervalMs = 60000;
        gateway = std::make_unique<DevGateway>(options);
        ASSERT_TRUE(gateway->listen()) << gateway->errorString().toStdString();
        requester = std::make_shared<LoopbackGatewayRequester>(gateway->url(), QStringLiteral("dev-token"), 1500);
        store = std::make_unique<ConfigStore>(requester, [this] { return remote; });
    }

    ConfigRoot load() { return runTask(store->load()).value(); }

    std::optional<ConfigStoreError> save(const AnyCodable &root)
    {
        try {
            runVoidTask(store->save(root.asObject()));
        } catch (const ConfigStoreError &error) {
            return error;
        }
        return std::nullopt;
    }

    bool localFileWritten() const { return QFile::exists(VantrelPaths::configURL()); }
};

} // namespace

TEST_F(ConfigStoreDevGatewayTest, LoadAndSaveGoThroughTheGateway)
{
    gateway->state().config = json(R"({"gateway":{"mode":"local","port":18789},"agent":{"name":"a"}})").asObject();
    ConfigRoot root = load();
    EXPECT_EQ(AnyCodable(root), AnyCodable(gateway->state().config));
    EXPECT_EQ(store->lastHash(), gateway->state().configHash());

    root.insert_or_assign(QStringLiteral("agent"), json(R"({"name":"b"})"));
    EXPECT_FALSE(save(AnyCodable(root)));
    // Stored as sent: no meta stamp through the gateway, and the base hash followed the write.
    EXPECT_EQ(AnyCodable(gateway->state().config), AnyCodable(root));
    EXPECT_EQ(store->lastHash(), gateway->state().configHash());
    EXPECT_EQ(gateway->receivedMethods().filter(QStringLiteral("config.")),
        (QStringList { QStringLiteral("config.get"), QStringLiteral("config.set"), QStringLiteral("config.get") }));
    EXPECT_FALSE(localFileWritten());
    EXPECT_FALSE(QFile::exists(VantrelConfigFile::auditLogPath()));
}

TEST_F(ConfigStoreDevGatewayTest, ABaseHashConflictIsReportedAndNothingIsWritten)
{
    for (const bool remoteMode : { false, true }) {
        SCOPED_TRACE(remoteMode ? "remote" : "local");
        remote = remoteMode;
        gateway->state().config = json(R"({"version":1})").asObject();
        EXPECT_EQ(AnyCodable(load()), json(R"({"version":1})"));
        // Someone else changes the configuration meanwhile.
        gateway->state().config = json(R"({"version":2,"theirs":true})").asObject();

        const auto error = save(json(R"({"version":3})"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ConfigStoreError::Kind::refused);
        EXPECT_EQ(error->code(), QStringLiteral("INVALID_REQUEST"));
        EXPECT_TRUE(error->message().contains(QStringLiteral("config changed since last load")));
        EXPECT_EQ(AnyCodable(gateway->state().config), json(R"({"version":2,"theirs":true})"));
        EXPECT_FALSE(localFileWritten());
    }
}

TEST_F(ConfigStoreDevGatewayTest, AStoppedGatewayMeansTheFileLocallyAndAnErrorRemotely)
{
    writeFile(VantrelPaths::configURL(), R"({"from":"file","meta":{}})");
    gateway.reset();

    EXPECT_EQ(AnyCodable(load()), json(R"({"from":"file","meta":{}})"));
    EXPECT_FALSE(save(json(R"({"from":"app"})")));
    EXPECT_EQ(VantrelConfigFile::loadDict().at(QStringLiteral("from")), AnyCodable("app"));

    remote = true;
    try {
        runTask(store->load());
        ADD_FAILURE() << "expected an error";
    } catch (const ConfigStoreError &error) {
        EXPECT_EQ(error.kind(), ConfigStoreError::Kind::unreachable);
    }
    const auto error = save(json(R"({"fragment":true})"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ConfigStoreError::Kind::notLoaded);
    EXPECT_EQ(VantrelConfigFile::loadDict().at(QStringLiteral("from")), AnyCodable("app"));
}

TEST_F(ConfigStoreDevGatewayTest, AGatewayThatNeverAnswersCountsAsUnreachable)
{
    gateway->state().config = json(R"({"a":1})").asObject();
    EXPECT_EQ(AnyCodable(load()), json(R"({"a":1})"));
    gateway->setReplyDelay(QStringLiteral("config.set"), -1);
    gateway->setReplyDelay(QStringLiteral("config.get"), -1);
    requester = std::make_shared<LoopbackGatewayRequester>(gateway->url(), QStringLiteral("dev-token"), 200);
    store->configure(requester, [this] { return remote; });

    EXPECT_FALSE(save(json(R"({"a":2})")));
    EXPECT_EQ(VantrelConfigFile::loadDict().at(QStringLiteral("a")), AnyCodable(2));
    EXPECT_TRUE(QFile::exists(VantrelConfigFile::auditLogPath()));
}
