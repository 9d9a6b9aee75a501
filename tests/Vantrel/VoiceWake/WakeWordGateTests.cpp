// The wake-word gate and the plain-text trigger helpers: pure functions, table-tested.

#include "Vantrel/Platform/SpeechRecognizer.h"
#include "Vantrel/State/VoiceWakeTriggers.h"
#include "Vantrel/VoiceWake/VoiceWakeTextUtils.h"
#include "Vantrel/VoiceWake/WakeWordGate.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

WakeWordSegment seg(const char *text, double start, double end)
{
    return { QString::fromUtf8(text), start, end - start, std::nullopt };
}

WakeWordGateConfig config(QStringList triggers)
{
    return { std::move(triggers), 0.45, 1 };
}

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out << QString::fromUtf8(s);
    return out;
}

} // namespace

TEST(WakeWordGate, MatchTable)
{
    struct Case
    {
        const char *name;
        QList<WakeWordSegment> segments;
        QStringList triggers;
        std::optional<WakeWordGateMatch> expected;
    };
    const QList<Case> cases {
        { "sound-alike, pause, command", { seg("vantrol", 0, 0.4), seg("open", 1.0, 1.3), seg("mail.", 1.35, 1.7) },
            list({ "Vantrel" }), WakeWordGateMatch { 0.4, 0.6, QStringLiteral("open mail") } },
        { "too short a pause", { seg("vantrol", 0, 0.4), seg("open", 0.7, 1.0), seg("mail.", 1.05, 1.4) },
            list({ "Vantrel" }), std::nullopt },
        { "trigger as the last word", { seg("open", 0, 0.3), seg("mail", 0.35, 0.7), seg("vantrel", 1.5, 1.9) },
            list({ "vantrel" }), std::nullopt },
        { "the later trigger wins",
            { seg("vantrel", 0, 0.4), seg("note", 1.0, 1.3), seg("vantrel", 1.35, 1.7), seg("stop", 2.5, 2.8) },
            list({ "vantrel" }), WakeWordGateMatch { 1.7, 0.8, QStringLiteral("stop") } },
        { "longer trigger has the pause", { seg("vantrel", 0, 0.4), seg("please", 0.45, 0.7), seg("go", 1.5, 1.7) },
            list({ "vantrel", "vantrel please" }), WakeWordGateMatch { 0.7, 0.8, QStringLiteral("go") } },
        { "punctuation-only command", { seg("vantrel", 0, 0.4), seg("…", 1.0, 1.2) }, list({ "vantrel" }),
            std::nullopt },
        { "blank segments are ignored",
            { seg(" ", 0, 0.1), seg("vantrel", 0.1, 0.4), seg(",", 0.5, 0.6), seg("go", 1.0, 1.2) },
            list({ "vantrel" }), WakeWordGateMatch { 0.4, 0.6, QStringLiteral("go") } },
        { "trigger with punctuation", { seg("hey", 0, 0.2), seg("vantrel", 0.25, 0.5), seg("go", 1.0, 1.2) },
            list({ "Hey, Vantrel!" }), WakeWordGateMatch { 0.5, 0.5, QStringLiteral("go") } },
        { "punctuation-only trigger is ignored", { seg("vantrel", 0, 0.4), seg("go", 1.0, 1.2) }, list({ "?!" }),
            std::nullopt },
        { "empty trigger list", { seg("vantrel", 0, 0.4), seg("go", 1.0, 1.2) }, QStringList {}, std::nullopt },
        { "full lower-casing and NFC", { seg("CAFE\xCC\x81", 0, 0.4), seg("go", 1.0, 1.2) }, list({ "café" }),
            WakeWordGateMatch { 0.4, 0.6, QStringLiteral("go") } },
        { "no diacritic folding", { seg("cafe", 0, 0.4), seg("go", 1.0, 1.2) }, list({ "café" }), std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = WakeWordGate::match(c.segments, config(c.triggers));
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_NEAR(got->triggerEndTime, c.expected->triggerEndTime, 1e-9);
            EXPECT_NEAR(got->postGap, c.expected->postGap, 1e-9);
            EXPECT_EQ(got->command, c.expected->command);
        }
    }
}

TEST(WakeWordGate, CommandTextStartsAfterTheThreshold)
{
    const QList<WakeWordSegment> segments { seg("vantrel", 0, 0.4), seg("early", 0.4005, 0.6),
        seg("late", 0.402, 0.6) };
    EXPECT_EQ(WakeWordGate::commandText(segments, 0.4), QStringLiteral("late"));
}

TEST(WakeWordGate, CommandLengthCountsGraphemes)
{
    // One family emoji is several code points but one character.
    const QList<WakeWordSegment> segments { seg("vantrel", 0, 0.4),
        seg("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1.0, 1.2) };
    WakeWordGateConfig c = config(list({ "vantrel" }));
    c.minCommandLength = 2;
    EXPECT_FALSE(WakeWordGate::match(segments, c));
    c.minCommandLength = 1;
    EXPECT_TRUE(WakeWordGate::match(segments, c));
}

TEST(WakeWordGate, TextOnlyAndStripping)
{
    EXPECT_TRUE(WakeWordGate::matchesTextOnly(QStringLiteral("Hey vantrol, open mail"), list({ "hey vantrel" })));
    EXPECT_FALSE(WakeWordGate::matchesTextOnly(QString(), list({ "vantrel" })));
    EXPECT_TRUE(WakeWordGate::matchesTextOnly(QStringLiteral("vantrels"), list({ "vantrel" })));

    struct Case
    {
        const char *text;
        QStringList triggers;
        const char *expected;
    };
    const QList<Case> cases {
        { "Vantrel, open the mail.", list({ "vantrel" }), "open the mail" },
        { "please vantrel open", list({ "vantrel" }), "please  open" },
        { "vantrel vantrel open", list({ "vantrel" }), "vantrel open" },
        { "…!", list({ "vantrel" }), "" },
        { "hey vantrel go", list({ "vantrel", "hey vantrel" }), "go" },
        { "vantrel", list({ "vantrel" }), "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WakeWordGate::stripWake(QString::fromUtf8(c.text), c.triggers), QString::fromUtf8(c.expected));
    }
}

TEST(WakeWordGate, SegmentsFromRecognizerWords)
{
    const QList<SpeechWordSegment> words { { QStringLiteral("vantrel"), 0, 39, 0.9 },
        { QStringLiteral("go"), 100, 119, 0.8 } };
    const auto segments = WakeWordSpeechSegments::from(words, QStringLiteral("vantrel go"));
    ASSERT_EQ(segments.size(), 2);
    EXPECT_DOUBLE_EQ(segments[0].start, 0.0);
    EXPECT_NEAR(segments[0].end(), 0.4, 1e-9);
    EXPECT_EQ(segments[1].range, (TextRange { 8, 2 }));
    EXPECT_TRUE(WakeWordGate::match(segments, config(list({ "vantrel" }))));
}

TEST(VoiceWakeTextUtils, Sanitising)
{
    EXPECT_EQ(
        sanitizeVoiceWakeTriggers(list({ "  Vantrol ", "", "hey   VANTRAL" })), list({ "Vantrel", "hey VANTREL" }));
    QStringList forty;
    for (int i = 0; i < 40; ++i)
        forty << (i < 10 ? QStringLiteral("  ") : QStringLiteral("p%1").arg(i));
    const QStringList kept = sanitizeVoiceWakeTriggers(forty);
    ASSERT_EQ(kept.size(), 30);
    EXPECT_EQ(kept.front(), QStringLiteral("p10"));
    QStringList fifty;
    for (int i = 0; i < 50; ++i)
        fifty << QStringLiteral("p%1").arg(i);
    EXPECT_EQ(sanitizeVoiceWakeTriggers(fifty).size(), 32);
    EXPECT_EQ(sanitizeVoiceWakeTriggers({ QString(100, QLatin1Char('a')) }).constFirst().size(), 64);
    EXPECT_EQ(sanitizeVoiceWakeTriggers({ QStringLiteral("   ") }), list({ "vantrel" }));
    EXPECT_EQ(sanitizeVoiceWakeTriggers({}), list({ "vantrel" }));
    EXPECT_EQ(canonicalizeVoiceWakePhrase(QStringLiteral("vANTROL")), QStringLiteral("vantrel"));
    EXPECT_EQ(canonicalizeVoiceWakePhrase(QStringLiteral("vantrol,")), QStringLiteral("vantrol,"));
    EXPECT_EQ(canonicalizeVoiceWakePhrase(QStringLiteral("Hey there")), QStringLiteral("Hey there"));
}

TEST(VoiceWakeTextUtils, TriggerPositions)
{
    using namespace VoiceWakeTextUtils;
    const QStringList v = list({ "vantrel" });
    EXPECT_EQ(textAfterLastTrigger(QStringLiteral("Vantrel, open mail. Vantrel, and calendar!"), v),
        QStringLiteral("and calendar"));
    EXPECT_EQ(textAfterLastTrigger(QStringLiteral("open mail"), v), std::nullopt);
    EXPECT_EQ(textAfterLastTrigger(QStringLiteral("open vantrel."), v), QString());
    EXPECT_EQ(textAfterLastTrigger(QStringLiteral("vantrel please go"), list({ "vantrel", "vantrel please" })),
        QStringLiteral("go"));
    EXPECT_EQ(textAfterLastTrigger(QStringLiteral("vantrel please go"), list({ "vantrel please", "vantrel" })),
        QStringLiteral("please go"));
    EXPECT_TRUE(startsWithTrigger(QStringLiteral("… Vantrel open"), v));
    EXPECT_FALSE(startsWithTrigger(QStringLiteral("open vantrel"), v));
    EXPECT_FALSE(startsWithTrigger(QString(), v));
    const TrimWake strip = WakeWordGate::stripWake;
    EXPECT_EQ(
        triggerOnlyText(QStringLiteral("Hey Vantrel!"), list({ "hey vantrel" }), strip), QStringLiteral("Hey Vantrel"));
    EXPECT_EQ(triggerOnlyText(QStringLiteral("Hey Vantrel, open mail"), list({ "hey vantrel" }), strip), std::nullopt);
    EXPECT_EQ(triggerOnlyText(QStringLiteral("…"), v, strip), std::nullopt);
}
