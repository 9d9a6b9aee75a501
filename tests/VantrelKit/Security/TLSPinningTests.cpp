#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "VantrelKit/Platform/SettingsSuite.h"
#include "VantrelKit/Security/GatewayTLSPinning.h"
#include "VantrelKit/Security/GatewayTLSStore.h"
#include "VantrelKit/Security/GenericPasswordKeychainStore.h"

#include "TestSupport.h"

#include <QMap>
#include <QTimer>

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

// The result of a keychain task, run on the event loop.
template<typename T> T awaited(QCoro::Task<T> &&task)
{
    auto result = test::runTask(std::move(task));
    if (!result)
        ADD_FAILURE() << "the task did not finish";
    return result ? std::move(*result) : T {};
}

void awaited(QCoro::Task<void> &&task)
{
    if (!test::runVoidTask(std::move(task)))
        ADD_FAILURE() << "the task did not finish";
}

std::optional<QString> loadString()
{
    return awaited(GenericPasswordKeychainStore::loadString(kService, kAccount));
}

bool saveString(const QString &value)
{
    return awaited(GenericPasswordKeychainStore::saveString(value, kService, kAccount));
}

bool deleteItem()
{
    return awaited(GenericPasswordKeychainStore::deleteItem(kService, kAccount));
}

std::optional<QString> loadFingerprint(const char *stableID)
{
    return awaited(GatewayTLSStore::loadFingerprint(QString::fromLatin1(stableID)));
}

} // namespace

TEST_F(KeychainTest, SaveReplacesAndRestoresOnFailure)
{
    EXPECT_FALSE(loadString());
    EXPECT_TRUE(saveString(QStringLiteral("one")));
    EXPECT_TRUE(saveString(QStringLiteral("two")));
    EXPECT_EQ(loadString(), QStringLiteral("two"));

    // A failed add keeps the previous value instead of losing it.
    backend->failNextAdds(1);
    EXPECT_FALSE(saveString(QStringLiteral("three")));
    EXPECT_EQ(loadString(), QStringLiteral("two"));

    EXPECT_TRUE(deleteItem());
    EXPECT_TRUE(deleteItem()); // nothing there: still gone
    EXPECT_FALSE(loadString());

    // Data that is not UTF-8 reads as no string.
    EXPECT_TRUE(awaited(GenericPasswordKeychainStore::saveData(QByteArray("\xff\xfe", 2), kService, kAccount,
        KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly)));
    EXPECT_FALSE(loadString());
}

// A keyring that answers later (an unlock prompt): the caller gets control back at once, its
// coroutine resumes only once the keyring has answered from the event loop, and later
// operations on the same item wait for the earlier ones.
TEST_F(KeychainTest, OperationsWaitForTheKeyringWithoutBlocking)
{
    EXPECT_TRUE(saveString(QStringLiteral("before")));
    backend->holdAnswers();
    const int answeredBefore = backend->answeredOperations();

    std::optional<bool> saved;
    std::optional<std::optional<QString>> loaded;
    auto save = [&]() -> QCoro::Task<void> {
        saved = co_await GenericPasswordKeychainStore::saveString(QStringLiteral("after"), kService, kAccount);
    };
    auto load = [&]() -> QCoro::Task<void> {
        loaded = co_await GenericPasswordKeychainStore::loadString(kService, kAccount);
    };
    auto saving = save();
    auto loading = load();
    // Both calls came back to this frame with the keyring still waiting.
    EXPECT_FALSE(saved);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(backend->heldOperations(), 1); // the load waits its turn behind the save
    EXPECT_EQ(backend->answeredOperations(), answeredBefore);

    // The event loop keeps running meanwhile, and nothing resumes without an answer.
    bool timerRan = false;
    QTimer::singleShot(0, QCoreApplication::instance(), [&] { timerRan = true; });
    EXPECT_TRUE(test::waitUntil([&] { return timerRan; }));
    EXPECT_FALSE(saved);

    backend->releaseAnswers();
    EXPECT_TRUE(test::waitUntil([&] { return saved && loaded; }));
    EXPECT_EQ(saved, true);
    EXPECT_EQ(loaded, std::optional<QString>(QStringLiteral("after")));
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
        { pin, leaf, false, false, true, D::accept, false }, // pin matches: even untrusted
        { pin, other, true, true, false, D::refuse, false }, // mismatch refuses even a trusted cert
        { pin, none, false, true, true, D::accept, false },
        { pin, none, false, false, true, D::refuse, false },
        { pin, none, false, false, false, D::accept, false },
        { none, leaf, true, false, true, D::accept, true }, // first use records
        { none, leaf, false, true, true, D::accept, false },
        { none, leaf, false, false, true, D::refuse, false },
        { none, leaf, false, false, false, D::accept, false },
        { none, none, true, true, true, D::accept, false },
        { none, none, true, false, true, D::refuse, false },
        { none, none, false, false, false, D::accept, false },
    };
    int row = 0;
    for (const auto &c : cases) {
        QMap<QString, QString> recorded;
        const GatewayTLSParams params { c.required, c.expected, c.tofu, QStringLiteral("gw:443") };
        const auto result = GatewayTLSPinning::decide(
            params, c.leafFingerprint, [&] { return c.trustPasses; },
            [&](const QString &key, const QString &fp) { recorded.insert(key, fp); });
        EXPECT_EQ(result, c.result) << "row " << row;
        EXPECT_EQ(!recorded.isEmpty(), c.records) << "row " << row;
        ++row;
    }
    // First use without a store key accepts and records nothing.
    bool recorded = false;
    EXPECT_EQ(GatewayTLSPinning::decide(
                  GatewayTLSParams { true, none, true, none }, leaf, [] { return false; },
                  [&](const QString &, const QString &) { recorded = true; }),
        D::accept);
    EXPECT_FALSE(recorded);
}

TEST_F(KeychainTest, StoreMigratesLegacyDefaults)
{
    QMap<QString, QString> defaults;
    GatewayTLSStore::setLegacyDefaults(LegacyStringDefaults { [&](const QString &key) -> std::optional<QString> {
                                                                 if (!defaults.contains(key))
                                                                     return std::nullopt;
                                                                 return defaults.value(key);
                                                             },
        [&](const QString &key) { defaults.remove(key); } });

    defaults.insert(QStringLiteral("gateway.tls.a:443"), QStringLiteral("  aabb  "));
    EXPECT_EQ(loadFingerprint("a:443"), QStringLiteral("aabb"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("gateway.tls.a:443")));

    defaults.insert(QStringLiteral("gateway.tls.b:443"), QStringLiteral("   "));
    EXPECT_FALSE(loadFingerprint("b:443"));
    EXPECT_TRUE(defaults.contains(QStringLiteral("gateway.tls.b:443")));

    awaited(GatewayTLSStore::saveFingerprint(QStringLiteral("1111"), QStringLiteral("c:443")));
    defaults.insert(QStringLiteral("gateway.tls.c:443"), QStringLiteral("2222"));
    EXPECT_EQ(loadFingerprint("c:443"), QStringLiteral("1111"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("gateway.tls.c:443")));

    // A failed keychain write leaves the legacy entry for the next try.
    backend->failNextAdds(1);
    defaults.insert(QStringLiteral("gateway.tls.d:443"), QStringLiteral("dddd"));
    EXPECT_FALSE(loadFingerprint("d:443"));
    EXPECT_TRUE(defaults.contains(QStringLiteral("gateway.tls.d:443")));
}

// The app's legacy store is the settings suite file of the shared suite.
TEST_F(KeychainTest, LegacyPinsMoveFromTheSharedSettingsSuite)
{
    test::IsolatedEnvironment env;
    GatewayTLSStore::useLegacySettingsSuite();
    const QString suite = QString::fromLatin1(GatewayTLSStore::legacySuiteName);
    EXPECT_EQ(suite, QStringLiteral("ai.vantrel.shared"));
    ASSERT_FALSE(SettingsSuite::write(suite,
        { { QStringLiteral("gateway.tls.gw.example:443"), QVariant(QStringLiteral(" ab12 ")) },
            { QStringLiteral("gateway.tls.blank:443"), QVariant(QStringLiteral("  ")) } }));

    EXPECT_EQ(loadFingerprint("gw.example:443"), QStringLiteral("ab12"));
    EXPECT_FALSE(SettingsSuite::open(suite)->contains(QStringLiteral("gateway.tls.gw.example:443")));
    EXPECT_FALSE(loadFingerprint("blank:443"));
    EXPECT_TRUE(SettingsSuite::open(suite)->contains(QStringLiteral("gateway.tls.blank:443")));
    EXPECT_FALSE(loadFingerprint("other:443"));
}
