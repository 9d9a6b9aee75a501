#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelProtocol/Json.h"

#include "ConfigTestSupport.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace ConfigStoreTests {

using namespace vantrel;
using namespace vantrel::test;
using protocol::AnyCodable;

namespace {

struct Call
{
    QString method;
    std::optional<AnyCodable::Object> params;
    int timeoutMs = 0;
};

// Answers from a script; records every call.
class FakeRequester final : public ConfigGatewayRequester
{
public:
    std::function<AnyCodable(const Call &)> answer;
    std::vector<Call> calls;

    QCoro::Task<AnyCodable> requestValue(
        QString method, std::optional<AnyCodable::Object> params, int timeoutMs) override
    {
        calls.push_back({ method, params, timeoutMs });
        co_return answer(calls.back());
    }

    QStringList methods() const
    {
        QStringList result;
        for (const Call &call : calls)
            result << call.method;
        return result;
    }
};

ConfigStoreError unreachable()
{
    return ConfigStoreError(ConfigStoreError::Kind::unreachable, QStringLiteral("not connected"));
}

ConfigStoreError refused()
{
    return ConfigStoreError(ConfigStoreError::Kind::refused, QStringLiteral("config changed since last load"),
        QStringLiteral("INVALID_REQUEST"));
}

AnyCodable json(const char *text)
{
    return *protocol::Json::parse(QByteArrayView(text));
}

class ConfigStoreTest : public ::testing::Test
{
protected:
    IsolatedEnvironment environment;
    ConfigHooksGuard hooks { fixedHooks() };
    std::shared_ptr<FakeRequester> gateway = std::make_shared<FakeRequester>();
    bool remote = false;
    ConfigStore store { gateway, [this] { return remote; } };

    QString configPath() const { return VantrelPaths::configURL(); }
    bool hasAuditLog() const { return QFile::exists(VantrelConfigFile::auditLogPath()); }

    // A gateway that holds a configuration and versions it by a counter.
    void serveConfiguration(const char *config)
    {
        gateway->answer = [stored = json(config), version = 1](const Call &call) mutable -> AnyCodable {
            if (call.method == QLatin1String("config.get"))
                return AnyCodable(
                    AnyCodable::Object { { QStringLiteral("hash"), AnyCodable(QStringLiteral("h%1").arg(version)) },
                        { QStringLiteral("config"), stored }, { QStringLiteral("valid"), AnyCodable(true) } });
            const auto raw = call.params->at(QStringLiteral("raw")).asString();
            stored = *protocol::Json::parse(raw.toUtf8());
            ++version;
            return AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), AnyCodable(true) } });
        };
    }

    ConfigRoot load() { return runTask(store.load()).value(); }

    // Runs a save; the error it threw, if any.
    std::optional<ConfigStoreError> save(const char *config)
    {
        try {
            runVoidTask(store.save(json(config).asObject()));
        } catch (const ConfigStoreError &error) {
            return error;
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(ConfigStoreTest, SavesThroughTheGatewayWithTheBaseHash)
{
    serveConfiguration(R"({"gateway":{"mode":"local"}})");
    EXPECT_FALSE(save(R"({"b":1,"a":{"d":2,"c":3}})"));
    // The first save of the process fetches a base first, and refreshes it afterwards.
    EXPECT_EQ(gateway->methods(),
        (QStringList { QStringLiteral("config.get"), QStringLiteral("config.set"), QStringLiteral("config.get") }));
    const Call &set = gateway->calls.at(1);
    EXPECT_EQ(set.timeoutMs, 10000);
    EXPECT_EQ(gateway->calls.at(0).timeoutMs, 8000);
    EXPECT_EQ(set.params->at(QStringLiteral("baseHash")), AnyCodable("h1"));
    EXPECT_EQ(set.params->at(QStringLiteral("raw")).asString(),
        QStringLiteral("{\n  \"a\": {\n    \"c\": 3,\n    \"d\": 2\n  },\n  \"b\": 1\n}"));
    EXPECT_EQ(store.lastHash(), QStringLiteral("h2"));

    // The next save uses the refreshed hash directly.
    gateway->calls.clear();
    EXPECT_FALSE(save(R"({"b":2})"));
    EXPECT_EQ(gateway->methods(), (QStringList { QStringLiteral("config.set"), QStringLiteral("config.get") }));
    EXPECT_EQ(gateway->calls.at(0).params->at(QStringLiteral("baseHash")), AnyCodable("h2"));
    EXPECT_EQ(AnyCodable(load()), json(R"({"b":2})"));

    // Through the gateway: no meta stamp, no file, no audit.
    EXPECT_FALSE(QFile::exists(configPath()));
    EXPECT_FALSE(hasAuditLog());
}

TEST_F(ConfigStoreTest, AnswerWithoutHashSendsNoBaseHash)
{
    gateway->answer = [](const Call &call) {
        return call.method == QLatin1String("config.get") ? json(R"({"config":{"a":1}})") : json("{}");
    };
    EXPECT_EQ(AnyCodable(load()), json(R"({"a":1})"));
    EXPECT_FALSE(store.lastHash());
    gateway->calls.clear();
    EXPECT_FALSE(save(R"({"a":2})"));
    EXPECT_EQ(gateway->methods(),
        (QStringList { QStringLiteral("config.get"), QStringLiteral("config.set"), QStringLiteral("config.get") }));
    EXPECT_FALSE(gateway->calls.at(1).params->contains(QStringLiteral("baseHash")));
}

TEST_F(ConfigStoreTest, SnapshotWithoutConfigIsEmptyNotTheFile)
{
    writeFile(configPath(), R"({"from":"file"})");
    gateway->answer = [](const Call &) { return json(R"({"hash":"x"})"); };
    EXPECT_TRUE(load().empty());
}

TEST_F(ConfigStoreTest, LocalModeFallsBackToTheFileOnlyWhenUnreachable)
{
    writeFile(configPath(), R"({"from":"file","meta":{}})");
    gateway->answer = [](const Call &) -> AnyCodable { throw unreachable(); };
    EXPECT_EQ(AnyCodable(load()), json(R"({"from":"file","meta":{}})"));

    EXPECT_FALSE(save(R"({"gateway":{"mode":"local"}})"));
    const ConfigRoot written = VantrelConfigFile::loadDict();
    EXPECT_EQ(written.at(QStringLiteral("gateway")), json(R"({"mode":"local"})"));
    EXPECT_EQ(written.at(QStringLiteral("meta")).find(QStringLiteral("lastTouchedAt"))->asString(),
        QStringLiteral("2025-01-31T08:30:00Z"));
    EXPECT_TRUE(hasAuditLog());
}

TEST_F(ConfigStoreTest, LocalModeReportsARefusalAndWritesNothing)
{
    writeFile(configPath(), R"({"keep":true})");
    gateway->answer = [](const Call &call) -> AnyCodable {
        if (call.method == QLatin1String("config.set"))
            throw refused();
        return json(R"({"hash":"h","config":{}})");
    };
    const auto error = save(R"({"replace":true})");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ConfigStoreError::Kind::refused);
    EXPECT_EQ(error->code(), QStringLiteral("INVALID_REQUEST"));
    EXPECT_EQ(error->message(), QStringLiteral("config changed since last load"));
    EXPECT_EQ(readAll(configPath()), QByteArray(R"({"keep":true})"));
    EXPECT_FALSE(hasAuditLog());
}

TEST_F(ConfigStoreTest, GatewayAnswerThatIsNotAConfiguration)
{
    writeFile(configPath(), R"({"from":"file"})");
    gateway->answer = [](const Call &) { return json(R"({"config":[1,2]})"); };
    // Outside remote mode the file stands in.
    EXPECT_EQ(AnyCodable(load()), json(R"({"from":"file"})"));
    // Remotely it is an error.
    remote = true;
    try {
        runTask(store.load());
        ADD_FAILURE() << "expected an error";
    } catch (const ConfigStoreError &error) {
        EXPECT_EQ(error.kind(), ConfigStoreError::Kind::invalidResponse);
    }
}

TEST_F(ConfigStoreTest, RemoteModeNeverTurnsAFailedLoadIntoAWrite)
{
    remote = true;
    writeFile(configPath(), R"({"local":"file"})");
    gateway->answer = [](const Call &) -> AnyCodable { throw unreachable(); };
    try {
        runTask(store.load());
        ADD_FAILURE() << "a failed remote load must not read as an empty configuration";
    } catch (const ConfigStoreError &error) {
        EXPECT_EQ(error.kind(), ConfigStoreError::Kind::unreachable);
    }

    // Even once the gateway is back, a save of what that failed load gave is refused
    // without a request.
    serveConfiguration(R"({"big":"config"})");
    gateway->calls.clear();
    auto error = save(R"({})");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ConfigStoreError::Kind::notLoaded);
    EXPECT_TRUE(gateway->calls.empty());

    // A successful load lifts the refusal.
    EXPECT_EQ(AnyCodable(load()), json(R"({"big":"config"})"));
    EXPECT_FALSE(save(R"({"big":"changed"})"));
    EXPECT_EQ(AnyCodable(load()), json(R"({"big":"changed"})"));
    // Remote mode never touches the local file.
    EXPECT_EQ(readAll(configPath()), QByteArray(R"({"local":"file"})"));
    EXPECT_FALSE(hasAuditLog());
}

TEST_F(ConfigStoreTest, RemoteSaveWithTheGatewayDownThrows)
{
    remote = true;
    gateway->answer = [](const Call &) -> AnyCodable { throw unreachable(); };
    auto error = save(R"({"a":1})");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ConfigStoreError::Kind::unreachable);
    // No write without a base when the base could not be fetched.
    EXPECT_EQ(gateway->methods(), QStringList { QStringLiteral("config.get") });
    EXPECT_FALSE(QFile::exists(configPath()));

    // A refusal reaches the caller unchanged as well.
    serveConfiguration("{}");
    EXPECT_EQ(AnyCodable(load()), json("{}"));
    gateway->answer = [](const Call &) -> AnyCodable { throw refused(); };
    error = save(R"({"a":1})");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ConfigStoreError::Kind::refused);
}

TEST_F(ConfigStoreTest, LocalFallbackInNixModeSaysReadOnly)
{
    ConfigFileHooks nix = fixedHooks();
    nix.isNixMode = [] { return true; };
    nix.isRunningTests = [] { return false; };
    ConfigHooksGuard guard(nix);
    gateway->answer = [](const Call &) -> AnyCodable { throw unreachable(); };
    const auto error = save(R"({"a":1})");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ConfigStoreError::Kind::readOnly);
    EXPECT_FALSE(QFile::exists(configPath()));
    EXPECT_FALSE(hasAuditLog());
}

TEST_F(ConfigStoreTest, LocalFallbackThatCannotWriteIsAnError)
{
    writeFile(environment.path(QStringLiteral("blocker")), "file");
    qputenv("VANTREL_CONFIG_PATH", environment.path(QStringLiteral("blocker/vantrel.json")).toUtf8());
    gateway->answer = [](const Call &) -> AnyCodable { throw unreachable(); };
    const auto error = save(R"({"a":1})");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ConfigStoreError::Kind::writeFailed);
    EXPECT_FALSE(error->message().isEmpty());
}

TEST_F(ConfigStoreTest, UnwiredSharedStoreUsesTheFile)
{
    // The store as the app creates it, before the connection side wires it.
    ConfigStore store(nullptr, nullptr);
    SharedInstance<ConfigStore>::Scoped installed(store);
    writeFile(configPath(), R"({"a":1})");
    EXPECT_EQ(AnyCodable(runTask(ConfigStore::shared().load()).value()), json(R"({"a":1})"));
}

} // namespace ConfigStoreTests
