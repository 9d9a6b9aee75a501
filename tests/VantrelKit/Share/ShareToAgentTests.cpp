#include "VantrelKit/DeepLinks/DeepLinkParser.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "VantrelKit/Platform/SettingsSuite.h"
#include "VantrelKit/Security/GenericPasswordKeychainStore.h"
#include "VantrelKit/Share/ShareGatewayRelaySettings.h"
#include "VantrelKit/Share/ShareToAgentDeepLink.h"
#include "VantrelKit/Share/ShareToAgentSettings.h"
#include "VantrelKit/Text/GraphemeText.h"

#include "TestSupport.h"

#include <QFile>

#include "../QStringPrinter.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {
QString u(const char *text)
{
    return QString::fromUtf8(text);
}
// A fresh process-wide keyring per test.
std::shared_ptr<InMemoryKeychainBackend> freshKeychain()
{
    auto backend = std::make_shared<InMemoryKeychainBackend>();
    KeychainBackend::setShared(backend);
    return backend;
}
std::optional<ShareGatewayRelayConfig> loadConfig()
{
    return test::runTask(ShareGatewayRelaySettings::loadConfig()).value_or(std::nullopt);
}
void saveConfig(const ShareGatewayRelayConfig &config)
{
    EXPECT_TRUE(test::runVoidTask(ShareGatewayRelaySettings::saveConfig(config)));
}
void clearConfig()
{
    EXPECT_TRUE(test::runVoidTask(ShareGatewayRelaySettings::clearConfig()));
}
std::optional<QString> keychainString(const QString &account)
{
    return test::runTask(GenericPasswordKeychainStore::loadString(u("ai.vantrel.share-relay"), account))
        .value_or(std::nullopt);
}
// The suite's file as an older version or another program leaves it (the app writes it only
// through SettingsSuite::write).
std::unique_ptr<QSettings> sharedSuite()
{
    return std::make_unique<QSettings>(SettingsSuite::filePath(u("group.ai.vantrel.shared")), QSettings::IniFormat);
}
} // namespace

TEST(ShareToAgentDeepLink, MessageParts)
{
    test::IsolatedEnvironment env;
    EXPECT_EQ(ShareToAgentDeepLink::buildMessage({}, std::nullopt), u("Shared from iOS.\n\nPlease help me with this."));
    EXPECT_EQ(ShareToAgentDeepLink::buildMessage({ u("  \n"), std::nullopt, u(" \n ") }, u("  ")),
        u("Shared from iOS.\n\nPlease help me with this."));
    const SharedContentPayload full { u(" T "), QUrl(u("https://example.com/a?b=c")), u("X\nY") };
    EXPECT_EQ(ShareToAgentDeepLink::buildMessage(full, u(" Summarise ")),
        u("Shared from iOS.\n\nTitle: T\n\nURL: https://example.com/a?b=c\n\nText:\nX\nY\n\nSummarise"));
    ShareToAgentSettings::saveDefaultInstruction(u("Translate"));
    EXPECT_TRUE(ShareToAgentDeepLink::buildMessage(full, std::nullopt).endsWith(u("\n\nTranslate")));
}

TEST(ShareToAgentDeepLink, LongMessageIsCutAtCharacterBoundaries)
{
    test::IsolatedEnvironment env;
    const QString message = ShareToAgentDeepLink::buildMessage({ std::nullopt, std::nullopt, QString(3000, u'a') }, {});
    EXPECT_EQ(message.size(), 2400);
    // Emoji are two UTF-16 units each; the cap counts characters and never splits a pair.
    QString emoji;
    for (int i = 0; i < 3000; ++i)
        emoji += u("\U0001F600");
    const QString cut = ShareToAgentDeepLink::buildMessage({ std::nullopt, std::nullopt, emoji }, {});
    EXPECT_EQ(GraphemeText::count(cut), 2400);
    EXPECT_FALSE(cut.back().isHighSurrogate());

    const auto url = ShareToAgentDeepLink::buildURL({ std::nullopt, std::nullopt, emoji }, {});
    ASSERT_TRUE(url);
    const auto route = DeepLinkParser::parse(*url);
    ASSERT_TRUE(route);
    EXPECT_EQ(std::get<AgentDeepLink>(*route).message, cut);
}

TEST(ShareToAgentDeepLink, LinkRoundTripsThroughTheParser)
{
    test::IsolatedEnvironment env;
    const SharedContentPayload payload { u("a+b & c=d %20"), QUrl(u("https://x.test/?q=1&r=2#f")),
        u("é \U0001F600\n") };
    const auto url = ShareToAgentDeepLink::buildURL(payload, u("go"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), u("vantrel"));
    EXPECT_EQ(url->host(), u("agent"));
    EXPECT_TRUE(url->path().isEmpty());
    const auto route = DeepLinkParser::parse(*url);
    ASSERT_TRUE(route);
    const auto &link = std::get<AgentDeepLink>(*route);
    EXPECT_EQ(link.message, ShareToAgentDeepLink::buildMessage(payload, u("go")));
    EXPECT_EQ(link.thinking, u("low"));
    EXPECT_TRUE(url->toString(QUrl::FullyEncoded).endsWith(u("&thinking=low")));
}

TEST(GraphemeText, CountsAndPrefixes)
{
    const QString family = u("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    const QString combined = u("e\u0301");
    EXPECT_EQ(GraphemeText::count(family + combined + u("x")), 3);
    EXPECT_EQ(GraphemeText::prefix(family + combined + u("x"), 2), family + combined);
    EXPECT_EQ(GraphemeText::prefix(u("ab"), 5), u("ab"));
    EXPECT_EQ(GraphemeText::prefix(u("ab"), 0), QString());
}

TEST(ShareToAgentSettings, DefaultInstruction)
{
    test::IsolatedEnvironment env;
    EXPECT_EQ(ShareToAgentSettings::loadDefaultInstruction(), u("Please help me with this."));
    ShareToAgentSettings::saveDefaultInstruction(u("  Summarise \n"));
    EXPECT_EQ(sharedSuite()->value(u("share.defaultInstruction")).toString(), u("Summarise"));
    EXPECT_EQ(ShareToAgentSettings::loadDefaultInstruction(), u("Summarise"));
    ShareToAgentSettings::saveDefaultInstruction(u("   "));
    EXPECT_FALSE(sharedSuite()->contains(u("share.defaultInstruction")));
    EXPECT_EQ(ShareToAgentSettings::loadDefaultInstruction(), u("Please help me with this."));
}

TEST(ShareGatewayRelaySettings, SecretsGoToTheKeychainNotTheFile)
{
    test::IsolatedEnvironment env;
    auto keychain = freshKeychain();
    const ShareGatewayRelayConfig config { u("wss://gw.example:443"), u("sekrit-token"), u("sekrit-pass"), u("main"),
        u("sms"), std::nullopt };
    saveConfig(config);
    EXPECT_EQ(loadConfig(), config);

    sharedSuite()->sync();
    QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + u("/Vantrel/group.ai.vantrel.shared.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.contains("gw.example"));
    EXPECT_FALSE(content.contains("sekrit"));

    auto withoutSecrets = config;
    withoutSecrets.token.reset();
    withoutSecrets.password.reset();
    saveConfig(withoutSecrets);
    EXPECT_EQ(loadConfig(), withoutSecrets);
    EXPECT_FALSE(keychainString(u("token")));

    clearConfig();
    EXPECT_FALSE(loadConfig());
}

TEST(ShareGatewayRelaySettings, StoredJsonRules)
{
    test::IsolatedEnvironment env;
    auto keychain = freshKeychain();
    const auto key = u("share.gatewayRelay.config.v1");
    sharedSuite()->setValue(key, QByteArray(R"({"gatewayURLString":"wss://h"})"));
    EXPECT_FALSE(loadConfig());
    sharedSuite()->setValue(key, QByteArray(R"({"sessionKey":"main"})"));
    EXPECT_FALSE(loadConfig());
    sharedSuite()->setValue(key, QByteArray("not json"));
    EXPECT_FALSE(loadConfig());
    sharedSuite()->setValue(key, QByteArray(R"({"gatewayURLString":"wss://h","sessionKey":"main"})"));
    const auto loaded = loadConfig();
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->token);
}

TEST(ShareGatewayRelaySettings, SecretsInAnOldFileMoveToTheKeychain)
{
    test::IsolatedEnvironment env;
    auto keychain = freshKeychain();
    const auto key = u("share.gatewayRelay.config.v1");
    sharedSuite()->setValue(key, QByteArray(R"({"gatewayURLString":"wss://h","sessionKey":"s","token":"t1"})"));
    const auto loaded = loadConfig();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->token, u("t1"));
    EXPECT_EQ(keychainString(u("token")), u("t1"));
    EXPECT_FALSE(sharedSuite()->value(key).toByteArray().contains("t1"));
    EXPECT_EQ(loadConfig(), loaded);

    // When the keychain refuses, the secret stays where it was rather than being lost.
    keychain->failNextAdds(10);
    sharedSuite()->setValue(key, QByteArray(R"({"gatewayURLString":"wss://h","sessionKey":"s","token":"t2"})"));
    EXPECT_EQ(loadConfig()->token, u("t2"));
    EXPECT_TRUE(sharedSuite()->value(key).toByteArray().contains("t2"));
}

// A keyring waiting for the user: the old file keeps its secret until the keychain has it.
TEST(ShareGatewayRelaySettings, OldSecretsMoveOnceTheKeyringAnswers)
{
    test::IsolatedEnvironment env;
    auto keychain = freshKeychain();
    const auto key = u("share.gatewayRelay.config.v1");
    sharedSuite()->setValue(key, QByteArray(R"({"gatewayURLString":"wss://h","sessionKey":"s","token":"t3"})"));
    keychain->holdAnswers();
    std::optional<std::optional<ShareGatewayRelayConfig>> loaded;
    auto load = [&]() -> QCoro::Task<void> { loaded = co_await ShareGatewayRelaySettings::loadConfig(); };
    auto loading = load();
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(sharedSuite()->value(key).toByteArray().contains("t3"));

    keychain->releaseAnswers();
    ASSERT_TRUE(test::waitUntil([&] { return loaded.has_value(); }));
    ASSERT_TRUE(*loaded);
    EXPECT_EQ((*loaded)->token, u("t3"));
    EXPECT_FALSE(sharedSuite()->value(key).toByteArray().contains("t3"));
    EXPECT_EQ(keychainString(u("token")), u("t3"));
}

TEST(ShareGatewayRelaySettings, LastEvent)
{
    test::IsolatedEnvironment env;
    EXPECT_FALSE(ShareGatewayRelaySettings::loadLastEvent());
    const QDateTime when(QDate(2025, 1, 31), QTime(8, 5, 9, 450), Qt::UTC);
    ShareGatewayRelaySettings::saveLastEvent(u("ok"), when);
    EXPECT_EQ(ShareGatewayRelaySettings::loadLastEvent(), u("[2025-01-31T08:05:09Z] ok"));
    sharedSuite()->setValue(u("share.gatewayRelay.event.v1"), u("   "));
    EXPECT_FALSE(ShareGatewayRelaySettings::loadLastEvent());
}
