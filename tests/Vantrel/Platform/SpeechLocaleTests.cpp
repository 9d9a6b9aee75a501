// Which language speech recognition runs in, and its name for people.

#include "Vantrel/Platform/SpeechLocale.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(SpeechLocale, AChosenLanguageWinsThenTheSystemsThenEnglish)
{
    struct Case
    {
        const char *requested, *system, *expected;
    };
    const Case cases[] = {
        { "de-DE", "fr_FR", "de-DE" },
        { "", "fr_FR", "fr-FR" },
        { " ", "pt_BR.UTF-8", "pt-BR" },
        { "", "C", "en-US" }, // LANG unset
        { "", "POSIX", "en-US" },
        { "", "C.UTF-8", "en-US" },
        { "C", "", "en-US" },
        { "", "sr_RS@latin", "sr-RS" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(SpeechLocale::resolve(QString::fromUtf8(c.requested), QString::fromUtf8(c.system)),
            QString::fromUtf8(c.expected))
            << c.requested << " / " << c.system;
}

TEST(SpeechLocale, NamesForPeople)
{
    EXPECT_EQ(SpeechLocale::displayName(QStringLiteral("en-US")), QStringLiteral("English (United States)"));
    EXPECT_EQ(SpeechLocale::displayName(QStringLiteral("de_DE")), QStringLiteral("German (Germany)"));
    EXPECT_EQ(SpeechLocale::displayName(QStringLiteral("en")), QStringLiteral("English"));
}
