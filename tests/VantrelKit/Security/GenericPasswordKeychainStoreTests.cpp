#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "VantrelKit/Security/GenericPasswordKeychainStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
namespace Store = vantrel::GenericPasswordKeychainStore;

namespace {

class GenericPasswordKeychainStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = KeychainBackend::shared();
        KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
    }
    void TearDown() override { KeychainBackend::setShared(m_previous); }

private:
    std::shared_ptr<KeychainBackend> m_previous;
};

const QString service = QStringLiteral("ai.vantrel.test");

} // namespace

// One call that names the same item twice ends (the last value listed is the one kept), and
// the item's next operation is not held up by it.
TEST_F(GenericPasswordKeychainStoreTest, AnItemListedTwiceInOneCallTakesOneTurn)
{
    const QList<Store::Item> twice {
        { service, QStringLiteral("token"), QByteArrayLiteral("first") },
        { service, QStringLiteral("other"), QByteArrayLiteral("beside") },
        { service, QStringLiteral("token"), QByteArrayLiteral("second") },
    };
    EXPECT_EQ(test::runTask(Store::saveItems(twice)), std::optional<bool>(true));
    EXPECT_EQ(test::runTask(Store::loadString(service, QStringLiteral("token"))),
        std::optional<std::optional<QString>>(QStringLiteral("second")));
    EXPECT_EQ(test::runTask(Store::loadString(service, QStringLiteral("other"))),
        std::optional<std::optional<QString>>(QStringLiteral("beside")));

    const QList<Store::Item> gone {
        { service, QStringLiteral("token"), std::nullopt },
        { service, QStringLiteral("token"), std::nullopt },
    };
    EXPECT_EQ(test::runTask(Store::deleteItems(gone)), std::optional<bool>(true));
    EXPECT_EQ(test::runTask(Store::loadString(service, QStringLiteral("token"))),
        std::make_optional(std::optional<QString>()));
}
