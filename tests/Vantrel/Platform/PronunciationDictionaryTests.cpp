// Pronunciations looked up in Debian's US-English dictionary file itself.

#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/Platform/PronunciationDictionary.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(PronunciationDictionary, FindsEveryPronunciationOfTheWordsAskedFor)
{
    const QString path = PocketSphinxRecognizer::defaultModel().dictionary;
    const QHash<QString, QStringList> found = PronunciationDictionary::lookup(
        path, { QStringLiteral("the"), QStringLiteral("weather"), QStringLiteral("vantrel"), QStringLiteral("'em") });
    // Alternates ("the(2)") follow the first pronunciation, in the file's order.
    EXPECT_EQ(found.value(QStringLiteral("the")), (QStringList { QStringLiteral("DH AH"), QStringLiteral("DH IY") }));
    EXPECT_EQ(found.value(QStringLiteral("weather")), QStringList { QStringLiteral("W EH DH ER") });
    EXPECT_EQ(found.value(QStringLiteral("'em")), QStringList { QStringLiteral("AH M") });
    EXPECT_FALSE(found.contains(QStringLiteral("vantrel")));
    EXPECT_EQ(found.size(), 3);
}

TEST(PronunciationDictionary, AFileThatCannotBeReadKnowsNoWord)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(PronunciationDictionary::lookup(dir.filePath(QStringLiteral("missing.dict")), { QStringLiteral("the") })
                    .isEmpty());
    EXPECT_TRUE(PronunciationDictionary::lookup(PocketSphinxRecognizer::defaultModel().dictionary, {}).isEmpty());
}
