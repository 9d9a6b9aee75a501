// The speaking side's pure rules: which voice id an alias, an id or a raw value names.
#include "Vantrel/Talk/TalkSpeechOutput.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(TalkSpeechOutputRules, VoiceAliases)
{
    const std::map<QString, QString> aliases { { QStringLiteral("nova"), QStringLiteral("NovaVoiceId") } };
    EXPECT_EQ(TalkSpeechOutput::resolveVoiceAlias(QStringLiteral(" NoVa "), aliases), QStringLiteral("NovaVoiceId"));
    EXPECT_EQ(
        TalkSpeechOutput::resolveVoiceAlias(QStringLiteral("novavoiceid"), aliases), QStringLiteral("novavoiceid"));
    EXPECT_EQ(TalkSpeechOutput::resolveVoiceAlias(QStringLiteral("abcdefghij"), aliases), QStringLiteral("abcdefghij"));
    EXPECT_EQ(TalkSpeechOutput::resolveVoiceAlias(QStringLiteral("short"), aliases), std::nullopt);
    EXPECT_EQ(TalkSpeechOutput::resolveVoiceAlias(QStringLiteral("has space 12345"), aliases), std::nullopt);
    EXPECT_EQ(TalkSpeechOutput::resolveVoiceAlias(std::nullopt, aliases), std::nullopt);
}
