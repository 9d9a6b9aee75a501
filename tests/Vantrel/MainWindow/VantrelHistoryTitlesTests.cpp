#include "Vantrel/Config/VantrelModelNames.h"
#include "Vantrel/MainWindow/VantrelHistoryTitles.h"

#include <gtest/gtest.h>

namespace VantrelHistoryTitlesTests {

using namespace vantrel;
namespace T = VantrelHistoryTitles;

namespace {

chat::VantrelChatSessionEntry entry(const QString &key, std::optional<QString> derived = std::nullopt,
    std::optional<QString> display = std::nullopt, std::optional<QString> subject = std::nullopt)
{
    chat::VantrelChatSessionEntry e;
    e.key = key;
    e.derivedTitle = std::move(derived);
    e.displayName = std::move(display);
    e.subject = std::move(subject);
    return e;
}

} // namespace

TEST(VantrelModelNames, MapsIdentifiersToDisplayNames)
{
    const std::pair<const char *, const char *> cases[] = {
        { "anthropic/claude-3-HAIKU-20240307", "Vantrel 6.0 Lite" },
        { "Haiku", "Vantrel 6.0 Lite" },
        { "sonnet-haiku", "Vantrel 6.0" },
        { "opus", "Vantrel 6.0" },
        { "gpt-4o-mini", "Vantrel 6.0" },
        { "", "Vantrel 6.0" },
        { "llama-3", "Vantrel 6.0" },
    };
    for (const auto &[id, name] : cases)
        EXPECT_EQ(VantrelModelNames::friendly(QString::fromUtf8(id)), QString::fromUtf8(name)) << id;
}

TEST(VantrelHistoryTitles, MetadataIsRecognisedAsAWhole)
{
    const std::pair<const char *, bool> cases[] = {
        { "  Sender (untrusted metadata): x", true },
        { "SENDER(UNTRUSTED", true },
        { "Conversation info (untrusted)", true },
        { "Thread starter (untrusted): hi", true },
        { "Thread starter of the week", false },
        { "Forwarded message untrusted", true },
        { "Forwarded message from Bob", false },
        { "system: reboot", true },
        { "```json {}", true },
        { "[2024-05-01T10:00:00Z] hello", true },
        { "[1999-05-01T10:00:00Z] hello", false },
        { "Plan the trip", false },
    };
    for (const auto &[text, metadata] : cases)
        EXPECT_EQ(T::looksLikeMetadata(QString::fromUtf8(text)), metadata) << text;
}

TEST(VantrelHistoryTitles, CleanMetadataStripsEmbeddedParts)
{
    const std::pair<const char *, const char *> cases[] = {
        { "[Mon 2024-05-06 10:00 CEST] Plan the trip", "Plan the trip" },
        { "[Mon 2024-05-06 10:00 CEST] System: Plan the trip", "Plan the trip" },
        { "[1999-05-01T10:00:00Z] Old stamp", "Old stamp" },
        { "Before ```json {\"a\":1}``` after", "Before  after" },
        { "Before ```json {\"a\":1", "Before" },
        { "Hello\nSender Name (untrusted data): stuff\nWorld", "Hello\n\nWorld" },
        { "System: all of it", "" },
    };
    for (const auto &[text, clean] : cases)
        EXPECT_EQ(T::cleanMetadata(QString::fromUtf8(text)), QString::fromUtf8(clean)) << text;
}

TEST(VantrelHistoryTitles, UsernamesAndTruncation)
{
    EXPECT_TRUE(T::looksLikeUsername(QStringLiteral("bob123")));
    EXPECT_FALSE(T::looksLikeUsername(QStringLiteral("bob 123")));
    EXPECT_FALSE(T::looksLikeUsername(QStringLiteral("123bob")));
    EXPECT_FALSE(T::looksLikeUsername(QString(29, u'a') + u'1')); // 30 characters
    EXPECT_TRUE(T::looksLikeUsername(QString(28, u'a') + u'1'));

    const QString words = QStringLiteral("word ").repeated(50); // 250 characters
    const QString cut = T::truncateTitle(words, 200);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_EQ(cut, QStringLiteral("word ").repeated(40).chopped(1) + QChar(0x2026));
    EXPECT_EQ(T::truncateTitle(QString(250, u'x'), 200), QString(200, u'x') + QChar(0x2026));
    EXPECT_EQ(T::truncateTitle(QString(200, u'x'), 200), QString(200, u'x'));
    EXPECT_EQ(T::truncateTitle(QStringLiteral("\n  \n Second line \nthird"), 200), QStringLiteral("Second line"));
    // Characters are graphemes: a flag counts once.
    const QString flags = QString::fromUtf8("🇩🇪").repeated(3);
    EXPECT_EQ(T::truncateTitle(flags, 3), flags);
    EXPECT_EQ(T::truncateTitle(flags, 2), QString::fromUtf8("🇩🇪🇩🇪…"));
}

TEST(VantrelHistoryTitles, FriendlyNamePicksTheFirstUsableField)
{
    EXPECT_EQ(T::friendlyName(entry(QStringLiteral("agent:main:main"), QStringLiteral("Plan the trip"))),
        QStringLiteral("Plan the trip"));
    // Metadata falls through to the display name, then the subject.
    EXPECT_EQ(T::friendlyName(
                  entry(QStringLiteral("k"), QStringLiteral("sender (untrusted"), QStringLiteral("Family group"))),
        QStringLiteral("Family group"));
    EXPECT_EQ(
        T::friendlyName(entry(QStringLiteral("k"), std::nullopt, QStringLiteral("bob123"), QStringLiteral("Weekend"))),
        QStringLiteral("Weekend"));
    EXPECT_EQ(T::friendlyName(entry(QStringLiteral("k"), std::nullopt, QStringLiteral("Room 42"))),
        QStringLiteral("Room 42"));
    EXPECT_EQ(T::friendlyName(entry(QStringLiteral("k"), QStringLiteral("bob123"))), QStringLiteral("Chat"));
    EXPECT_EQ(T::friendlyName(entry(QStringLiteral("TeleGram:123:abc"))), QStringLiteral("Telegram Chat"));
    EXPECT_EQ(T::friendlyName(entry(QStringLiteral("cloud:abc"))), QStringLiteral("Chat"));
    EXPECT_EQ(T::friendlyName(entry(QStringLiteral("telegram"))), QStringLiteral("Chat"));
}

// History's Rename stores the name as the display name: the list shows it, not the title the
// gateway derived, even when it is one word.
TEST(VantrelHistoryTitles, ANameTheUserGaveWinsOverTheDerivedTitle)
{
    struct Case
    {
        std::optional<QString> derived, display, subject;
        QString title;
    };
    const QList<Case> cases {
        { QStringLiteral("Plan the trip"), QStringLiteral("Holidays"), std::nullopt, QStringLiteral("Holidays") },
        { QStringLiteral("Plan the trip"), QStringLiteral("Trip to Lisbon"), std::nullopt,
            QStringLiteral("Trip to Lisbon") },
        { std::nullopt, QStringLiteral("Bob"), QStringLiteral("Weekend"), QStringLiteral("Bob") },
        // A bare handle or metadata is no name: the derived title stays.
        { QStringLiteral("Plan the trip"), QStringLiteral("bob123"), std::nullopt, QStringLiteral("Plan the trip") },
        { QStringLiteral("Plan the trip"), QStringLiteral("System: note"), std::nullopt,
            QStringLiteral("Plan the trip") },
        { QStringLiteral("Plan the trip"), QStringLiteral("   "), std::nullopt, QStringLiteral("Plan the trip") },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(T::friendlyName(entry(QStringLiteral("k"), c.derived, c.display, c.subject)), c.title)
            << c.display.value_or(QStringLiteral("(none)")).toStdString();
    }
}

// Titles are shown as plain text: Markdown in a derived title reads as its words.
TEST(VantrelHistoryTitles, MarkdownInTitlesReadsAsPlainText)
{
    EXPECT_EQ(T::friendlyName(entry(QStringLiteral("k"), QStringLiteral("**Fix** the `build` _today_"))),
        QStringLiteral("Fix the build today"));
    EXPECT_EQ(T::friendlyName(entry(QStringLiteral("k"), QStringLiteral("# Weekly [notes](https://example.com)"))),
        QStringLiteral("Weekly notes"));
    EXPECT_EQ(
        T::markdownAsPlainText(QStringLiteral("Plain words, 3 of them")), QStringLiteral("Plain words, 3 of them"));
}

TEST(VantrelHistoryTitles, RelativeTimeTakesSecondsOrMilliseconds)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const double fiveMinutesAgo = 1'700'000'000 - 300;
    EXPECT_EQ(T::relativeTime(fiveMinutesAgo, now), QStringLiteral("5 min. ago"));
    EXPECT_EQ(T::relativeTime(fiveMinutesAgo * 1000, now), QStringLiteral("5 min. ago"));
    EXPECT_EQ(T::relativeTime(1'700'000'000 + 7200, now), QStringLiteral("in 2 hr."));
    EXPECT_EQ(T::relativeTime(1'700'000'000 - 86400, now), QStringLiteral("1 day ago"));
    EXPECT_EQ(T::relativeTime(1'700'000'000 - 3 * 86400, now), QStringLiteral("3 days ago"));
    EXPECT_EQ(T::relativeTime(1'700'000'000, now), QStringLiteral("0 sec. ago"));
    // Exactly 1e12 counts as seconds (far in the future).
    EXPECT_TRUE(T::relativeTime(1e12, now).startsWith(QStringLiteral("in ")));
}

} // namespace VantrelHistoryTitlesTests
