#include "Vantrel/Platform/SpeechPronunciation.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(SpeechPronunciation, DerivesPhonesFromSpelling)
{
    const std::pair<const char *, const char *> cases[] = {
        { "vantrel", "V AE N T R EH L" },
        { "Vantrel", "V AE N T R EH L" },
        { "hello", "HH EH L AA" },
        { "line", "L AY N" },
        { "vane", "V EY N" },
        { "chip", "CH IH P" },
        { "ship", "SH IH P" },
        { "think", "TH IH NG K" },
        { "phone", "F OW N" },
        { "quick", "K W IH K" },
        { "knock", "N AA K" },
        { "write", "R AY T" },
        { "cell", "S EH L" },
        { "city", "S IH T IY" },
        { "moon", "M UW N" },
        { "rain", "R EY N" },
        { "station", "S T EY SH AH N" },
        { "yes", "Y EH S" },
        { "jarvis", "JH AA R V IH S" },
        { "tts", "T IY T IY EH S" },
        { "r2d2", "AA R T UW D IY T UW" },
        { "o'neil", "AA N EY L" },
    };
    for (const auto &[word, phones] : cases)
        EXPECT_EQ(SpeechPronunciation::derive(QString::fromUtf8(word)), QString::fromUtf8(phones)) << word;
}

TEST(SpeechPronunciation, EveryDerivedPhoneBelongsToTheModel)
{
    for (const char *word : { "vantrel", "xylophone", "rhythm", "queueing", "schwarzenegger", "zzz", "aaa" }) {
        const QString phones = SpeechPronunciation::derive(QString::fromUtf8(word));
        ASSERT_FALSE(phones.isEmpty()) << word;
        for (const QString &phone : phones.split(u' '))
            EXPECT_TRUE(SpeechPronunciation::phoneSet().contains(phone)) << word << " " << phone.toStdString();
    }
}

TEST(SpeechPronunciation, VariantsAddTheOtherVowelReading)
{
    EXPECT_EQ(SpeechPronunciation::variants(QStringLiteral("vantrel")),
        (QStringList { QStringLiteral("V AE N T R EH L"), QStringLiteral("V AA N T R AH L") }));
    EXPECT_EQ(SpeechPronunciation::variants(QStringLiteral("moon")), QStringList { QStringLiteral("M UW N") });
    EXPECT_TRUE(SpeechPronunciation::variants(QStringLiteral("!")).isEmpty());
}

TEST(SpeechPronunciation, WordsWithoutLettersHaveNone)
{
    EXPECT_TRUE(SpeechPronunciation::derive(QString()).isEmpty());
    EXPECT_TRUE(SpeechPronunciation::derive(QStringLiteral("!?")).isEmpty());
    EXPECT_TRUE(SpeechPronunciation::derive(QStringLiteral("日本")).isEmpty());
    EXPECT_EQ(SpeechPronunciation::dictionaryForm(QStringLiteral("Hey, Vantrel!")), QStringLiteral("heyvantrel"));
    EXPECT_EQ(SpeechPronunciation::dictionaryForm(QStringLiteral("It's")), QStringLiteral("it's"));
}
