// The text rules many places share: trimmed-or-nothing and strict decimal whole numbers.

#include "VantrelKit/Text/DecimalInteger.h"
#include "VantrelKit/Text/NonEmptyText.h"

#include "../QStringPrinter.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(NonEmptyText, TrimsOrGivesNothing)
{
    EXPECT_EQ(nonEmpty(QStringLiteral("  a b \n")), QStringLiteral("a b"));
    EXPECT_FALSE(nonEmpty(QStringLiteral(" \t\n")));
    EXPECT_FALSE(nonEmpty(std::optional<QString>()));
    EXPECT_FALSE(nonEmpty(std::optional<QString>(QString())));
    EXPECT_EQ(nonEmpty(std::optional<QString>(QStringLiteral("\u00a0x\u2028"))), QStringLiteral("x"));
}

TEST(DecimalInteger, SignAndAsciiDigitsOnly)
{
    const struct
    {
        const char *text;
        std::optional<qint64> value;
    } cases[] = {
        { "0", 0 }, { "+42", 42 }, { "-7", -7 }, { "9223372036854775807", std::numeric_limits<qint64>::max() },
        { "-9223372036854775808", std::numeric_limits<qint64>::min() }, { "9223372036854775808", std::nullopt },
        { "", std::nullopt }, { "+", std::nullopt }, { " 5", std::nullopt }, { "5 ", std::nullopt },
        { "0x10", std::nullopt }, { "1e3", std::nullopt }, { "--1", std::nullopt },
        { "\xd9\xa5", std::nullopt }, // an Arabic-Indic five
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseDecimalInteger(QString::fromUtf8(c.text)), c.value) << c.text;
}
