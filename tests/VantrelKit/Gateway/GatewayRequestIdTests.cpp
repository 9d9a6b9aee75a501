#include "VantrelKit/Gateway/GatewayRequestId.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(GatewayRequestId, FreshUpperCaseRandomUuids)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 10000; ++i) {
        const QString id = newGatewayRequestId();
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        const QUuid uuid = QUuid::fromString(id);
        ASSERT_EQ(uuid.version(), QUuid::Random) << id.toStdString();
        ASSERT_EQ(uuid.variant(), QUuid::DCE) << id.toStdString();
        ASSERT_EQ(uuid.toString(QUuid::WithoutBraces).toUpper(), id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 10000);
}
