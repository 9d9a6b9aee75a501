#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "VantrelKit/Security/GatewayTLSPinning.h"
#include "VantrelKit/Security/GatewayTLSStore.h"
#include "VantrelKit/Security/GenericPasswordKeychainStore.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

class KeychainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend = std::make_shared<InMemoryKeychainBackend>();
        KeychainBackend::setShared(backend);
    }
    void TearDown() override
    {
        GatewayTLSStore::setLegacyDefaults(std::nullopt);
        KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
    }
    std::shared_ptr<InMemoryKeychainBackend> backend;
};

const QString kService = QStringLiteral("kService");
const QString kAccount = QStringLiteral("kAccount");

} // namespace

TEST_F(KeychainTest, SaveReplacesAndRestoresOnFailure)
{
    EXPECT_FALSE(GenericPasswordKeychainStore::loadString(kService, kAccount));
    EXPECT_TRUE(GenericPasswordKeychainStore::saveString(QStringLiteral("one"), kService, kAccount));
    EXPECT_TRUE(GenericPasswordKeychainStore::saveString(QStringLiteral("two"), kService, kAccount));
    EXPECT_EQ(GenericPasswordKeychainStore::loadString(kService, kAccount), QStringLiteral("two"));

    // A failed add keeps the previous value instead of losing it.
    backend->failNextAdds(1);
    EXPECT_FALSE(GenericPasswordKeychainStore::saveString(QStringLiteral("three"), kService, kAccount));
    EXPECT_EQ(GenericPasswordKeychainStore::loadString(kService, kAccount), QStringLiteral("two"));

    EXPECT_TRUE(GenericPasswordKeychainStore::deleteItem(kService, kAccount));
    EXPECT_TRUE(GenericPasswordKeychainStore::deleteItem(kService, kAccount)); // nothing there: still gone
    EXPECT_FALSE(GenericPasswordKeychainStore::loadString(kService, kAccount));

    // Data that is not UTF-8 reads as no string.
    EXPECT_TRUE(GenericPasswordKeychainStore::saveData(QByteArray("\xff\xfe", 2), kService, kAccount,
                                                       KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly));
    EXPECT_FALSE(GenericPasswordKeychainStore::loadString(kService, kAccount));
}

TEST(GatewayTLSPinning, NormalizesFingerprints)
{
    const QString bare = QStringLiteral("ab01cd");
    EXPECT_EQ(GatewayTLSPinning::normalizeFingerprint(QStringLiteral("SHA256:AB:01:CD")), bare);
    EXPECT_EQ(GatewayTLSPinning::normalizeFingerprint(QStringLiteral("sha-256 : ab01cd")), bare);
    EXPECT_EQ(GatewayTLSPinning::normalizeFingerprint(QStringLiteral(" ab 01 cd ")), bare);
    EXPECT_EQ(GatewayTLSPinning::normalizeFingerprint(QStringLiteral("sha256:")), QString());
    EXPECT_FALSE(GatewayTLSPinning::certificateFingerprint(QSslCertificate()));
}

TEST(GatewayTLSPinning, DecisionTable)
{
    using D = GatewayTLSPinning::Decision;
    const std::optional<QString> pin = QStringLiteral("SHA256:AA:BB");
    const std::optional<QString> none;
    const QString leaf = QStringLiteral("aabb");
    const QString other = QStringLiteral("ccdd");
    struct Case
    {
        std::optional<QString> expected;
        std::optional<QString> leafFingerprint;
        bool tofu;
        bool trustPasses;
        bool required;
        D result;
        bool records;
    };
    const Case cases[] = {
        {pin, leaf, false, false, true, D::accept, false},  // pin matches: even untrusted
        {pin, other, true, true, false, D::refuse, false},  // mismatch refuses even a trusted cert
        {pin, none, false, true, true, D::accept, false},
        {pin, none, false, false, true, D::refuse, false},
        {pin, none, false, false, false, D::accept, false},
        {none, leaf, true, false, true, D::accept, true},   // first use records
        {none, leaf, false, true, true, D::accept, false},
        {none, leaf, false, false, true, D::refuse, false},
        {none, leaf, false, false, false, D::accept, false},
        {none, none, true, true, true, D::accept, false},
        {none, none, true, false, true, D::refuse, false},
        {none, none, false, false, false, D::accept, false},
    };
    int row = 0;
    for (const auto &c : cases) {
        QMap<QString, QString> recorded;
        const GatewayTLSParams params{c.required, c.expected, c.tofu, QStringLiteral("gw:443")};
        const auto result = GatewayTLSPinning::decide(
            params, c.leafFingerprint, [&] { return c.trustPasses; },
            [&](const QString &key, const QString &fp) { recorded.insert(key, fp); });
        EXPECT_EQ(result, c.result) << "row " << row;
        EXPECT_EQ(!recorded.isEmpty(), c.records) << "row " << row;
        ++row;
    }
    // First use without a store key accepts and records nothing.
    bool recorded = false;
    EXPECT_EQ(GatewayTLSPinning::decide(GatewayTLSParams{true, none, true, none}, leaf, [] { return false; },
                                        [&](const QString &, const QString &) { recorded = true; }),
              D::accept);
    EXPECT_FALSE(recorded);
}

TEST_F(KeychainTest, StoreMigratesLegacyDefaults)
{
    QMap<QString, QString> defaults;
    GatewayTLSStore::setLegacyDefaults(LegacyStringDefaults{
        [&](const QString &key) -> std::optional<QString> {
            if (!defaults.contains(key))
                return std::nullopt;
            return defaults.value(key);
        },
        [&](const QString &key) { defaults.remove(key); }});

    defaults.insert(QStringLiteral("gateway.tls.a:443"), QStringLiteral("  aabb  "));
    EXPECT_EQ(GatewayTLSStore::loadFingerprint(QStringLiteral("a:443")), QStringLiteral("aabb"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("gateway.tls.a:443")));

    defaults.insert(QStringLiteral("gateway.tls.b:443"), QStringLiteral("   "));
    EXPECT_FALSE(GatewayTLSStore::loadFingerprint(QStringLiteral("b:443")));
    EXPECT_TRUE(defaults.contains(QStringLiteral("gateway.tls.b:443")));

    GatewayTLSStore::saveFingerprint(QStringLiteral("1111"), QStringLiteral("c:443"));
    defaults.insert(QStringLiteral("gateway.tls.c:443"), QStringLiteral("2222"));
    EXPECT_EQ(GatewayTLSStore::loadFingerprint(QStringLiteral("c:443")), QStringLiteral("1111"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("gateway.tls.c:443")));

    // A failed keychain write leaves the legacy entry for the next try.
    backend->failNextAdds(1);
    defaults.insert(QStringLiteral("gateway.tls.d:443"), QStringLiteral("dddd"));
    EXPECT_FALSE(GatewayTLSStore::loadFingerprint(QStringLiteral("d:443")));
    EXPECT_TRUE(defaults.contains(QStringLiteral("gateway.tls.d:443")));
}
