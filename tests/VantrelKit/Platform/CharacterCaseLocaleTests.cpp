// The C library's letter case under the users' locales: only where it is not ASCII (Turkish)
// does it change, and then only the character classes.
#include "VantrelKit/Platform/CharacterCaseLocale.h"

#include "TestSupport.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

using namespace vantrel;

TEST(CharacterCaseLocale, OnlyATurkishCaseIsReplacedAndOnlyTheCharacterClasses)
{
    const struct
    {
        const char *locale;
        bool ascii;
    } cases[] = { { "C", true }, { "C.UTF-8", true }, { "de_DE.UTF-8", true }, { "tr_TR.UTF-8", false } };
    for (const auto &c : cases) {
        const test::UserLocale user(c.locale);
        ASSERT_TRUE(user.active()) << c.locale << " is not generated here (scripts/install-deps.sh)";
        const char point = *std::localeconv()->decimal_point;
        EXPECT_EQ(CharacterCaseLocale::hasAsciiCase(), c.ascii) << c.locale;
        EXPECT_EQ(CharacterCaseLocale::useAsciiCase(), !c.ascii) << c.locale;
        EXPECT_TRUE(CharacterCaseLocale::hasAsciiCase()) << c.locale;
        EXPECT_EQ(std::tolower('I'), 'i') << c.locale;
        EXPECT_EQ(std::toupper('i'), 'I') << c.locale;
        // A second call finds nothing to do.
        EXPECT_FALSE(CharacterCaseLocale::useAsciiCase()) << c.locale;
        // Numbers and the rest keep the user's locale; UTF-8 stays the text encoding.
        EXPECT_EQ(*std::localeconv()->decimal_point, point) << c.locale;
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), c.locale);
        EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), c.locale);
        if (std::strstr(c.locale, "UTF-8")) {
            EXPECT_GT(MB_CUR_MAX, 1u) << c.locale;
        }
    }
}
