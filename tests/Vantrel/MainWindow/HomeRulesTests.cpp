// The home screen's rules (greeting name and time of day, model label, file symbols, the path
// clean-up of the composer), the user guide's pages, and "ask about the selection".
#include "Vantrel/MainWindow/AskVantrelService.h"
#include "Vantrel/MainWindow/MainWindowPresenter.h"
#include "Vantrel/MainWindow/UserGuidePages.h"
#include "Vantrel/MainWindow/VantrelHomeRules.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "TestSupport.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantrel;
namespace rules = VantrelHomeRules;

TEST(HomeRules, UserNameFromStoredNameOrEmail)
{
    struct Case
    {
        std::optional<QString> stored;
        std::optional<QString> email;
        QString expected;
    };
    const QList<Case> cases {
        { QStringLiteral("Ada Lovelace"), QStringLiteral("x@y.z"), QStringLiteral("Ada") },
        { QStringLiteral(" Ada"), std::nullopt, QString() }, // begins with a blank
        { QString(), std::nullopt, QStringLiteral("there") }, { std::nullopt, std::nullopt, QStringLiteral("there") },
        { std::nullopt, QStringLiteral("tovan.rell42@example.com"), QStringLiteral("Tovan") },
        { std::nullopt, QStringLiteral("amelorbisk@example.com"), QStringLiteral("Amelor") },
        { std::nullopt, QStringLiteral("qx@example.com"), QStringLiteral("Qx") },
        { std::nullopt, QStringLiteral("jo_ann@example.com"), QStringLiteral("Jo") },
        { std::nullopt, QStringLiteral("4711@example.com"), QStringLiteral("4711") },
        { std::nullopt, QStringLiteral("@example.com"), QString() },
        { std::nullopt, QStringLiteral("marie-curie@example.com"), QStringLiteral("Marie") },
        { std::nullopt, QStringLiteral("bartholomew@example.com"), QStringLiteral("Bartholomew") }, // no cut qualifies
    };
    for (const Case &c : cases)
        EXPECT_EQ(rules::userName(c.stored, c.email), c.expected)
            << c.email.value_or(c.stored.value_or(QString())).toStdString();
}

TEST(HomeRules, GreetingByHour)
{
    const QList<QPair<int, QString>> hours { { 4, QStringLiteral("evening") }, { 5, QStringLiteral("morning") },
        { 11, QStringLiteral("morning") }, { 12, QStringLiteral("afternoon") }, { 16, QStringLiteral("afternoon") },
        { 17, QStringLiteral("evening") }, { 0, QStringLiteral("evening") } };
    for (const auto &[hour, part] : hours)
        EXPECT_EQ(rules::partOfDay(hour), part) << hour;
    EXPECT_EQ(rules::greeting(QStringLiteral("Tovan"), 18), QStringLiteral("Good evening, Tovan."));
    EXPECT_EQ(rules::greeting(QString(), 9), QStringLiteral("Good morning, ."));
}

TEST(HomeRules, DisplayNameFromConfigurationIsKeptWhole)
{
    UserDefaults defaults;
    EXPECT_FALSE(
        rules::adoptDisplayName({ { QStringLiteral("displayName"), protocol::AnyCodable(QString()) } }, defaults));
    EXPECT_FALSE(rules::adoptDisplayName({ { QStringLiteral("displayName"), protocol::AnyCodable(3.0) } }, defaults));
    EXPECT_FALSE(defaults.contains(rules::displayNameDefaultsKey));
    EXPECT_EQ(
        rules::adoptDisplayName(
            { { QStringLiteral("displayName"), protocol::AnyCodable(QStringLiteral("Grace Hopper")) } }, defaults),
        QStringLiteral("Grace"));
    EXPECT_EQ(defaults.string(rules::displayNameDefaultsKey), QStringLiteral("Grace Hopper"));
}

TEST(HomeRules, ActiveModelLabel)
{
    chat::VantrelChatModelChoice a { QStringLiteral("m1"), QStringLiteral("Model One"), QStringLiteral("p"), {} };
    chat::VantrelChatModelChoice b { QStringLiteral("m2"), QStringLiteral("Model Two"), QStringLiteral("p"), {} };
    EXPECT_EQ(rules::activeModelLabel({}, QStringLiteral("p/m1")), QStringLiteral("Vantrel 6.0"));
    EXPECT_EQ(rules::activeModelLabel({ a, b }, QStringLiteral("p/m2")), QStringLiteral("Model Two"));
    EXPECT_EQ(rules::activeModelLabel({ a, b }, QStringLiteral("nope")), QStringLiteral("Model One"));
}

TEST(HomeRules, FileIcons)
{
    const QList<QPair<QString, QString>> cases { { QStringLiteral("Report.PDF"), QStringLiteral("doc.richtext") },
        { QStringLiteral("notes.markdown"), QStringLiteral("doc") },
        { QStringLiteral("README"), QStringLiteral("doc") }, { QStringLiteral("IMG_1.HEIC"), QStringLiteral("photo") },
        { QStringLiteral("a.tar.csv"), QStringLiteral("tablecells") },
        { QStringLiteral("letter.docx"), QStringLiteral("doc.text") },
        { QStringLiteral("todo.md"), QStringLiteral("doc.plaintext") },
        { QStringLiteral("/tmp/dir.v2/file"), QStringLiteral("doc") } };
    for (const auto &[name, icon] : cases)
        EXPECT_EQ(rules::fileIcon(name), icon) << name.toStdString();
}

TEST(HomeRules, DroppedPathsTakeOutOnlyTheInsertion)
{
    EXPECT_TRUE(rules::containsDroppedFilePath(QStringLiteral("look at /tmp/x.txt please")));
    EXPECT_TRUE(rules::containsDroppedFilePath(QStringLiteral("file:///home/ada/a.png")));
    EXPECT_FALSE(rules::containsDroppedFilePath(QStringLiteral("  \n ")));
    EXPECT_FALSE(rules::containsDroppedFilePath(QStringLiteral("/Users/ada/x"))); // not a path here
    EXPECT_FALSE(rules::containsDroppedFilePath(QStringLiteral("/TMP/x"))); // case-sensitive

    // A path pasted into typed text: the typed text stays.
    EXPECT_EQ(rules::withoutInsertedPath(
                  QStringLiteral("summarise  please"), QStringLiteral("summarise /home/ada/r.pdf please")),
        QStringLiteral("summarise  please"));
    // Typing a path character by character is typing, not a drop.
    EXPECT_EQ(rules::withoutInsertedPath(QStringLiteral("see /tmp"), QStringLiteral("see /tmp/")), std::nullopt);
    // A paste that replaced a selection brings the selection back.
    EXPECT_EQ(rules::withoutInsertedPath(QStringLiteral("abc XYZ def"), QStringLiteral("abc /var/log/syslog def")),
        QStringLiteral("abc XYZ def"));
    EXPECT_EQ(rules::withoutInsertedPath(QStringLiteral("hi"), QStringLiteral("hi there")), std::nullopt);
    // Text already holding a path does not make later typing vanish.
    EXPECT_EQ(rules::withoutInsertedPath(QStringLiteral("cat /tmp/a"), QStringLiteral("cat /tmp/ab")), std::nullopt);
}

TEST(UserGuidePages, SixPagesAndTheButton)
{
    ASSERT_EQ(UserGuidePages::pages().size(), 6);
    EXPECT_EQ(UserGuidePages::pages().front().title, QStringLiteral("Welcome to Vantrel"));
    EXPECT_EQ(UserGuidePages::page(99).title, QStringLiteral("You're Ready!"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(UserGuidePages::buttonTitle(i), QStringLiteral("Next"));
    EXPECT_EQ(UserGuidePages::buttonTitle(5), QStringLiteral("Get Started"));
    EXPECT_TRUE(UserGuidePages::page(4).bullets.contains(QStringLiteral("Ctrl+K — Command palette")));
    EXPECT_TRUE(UserGuidePages::page(3).bullets.at(2).startsWith(QStringLiteral("Connect at https://")));
}

namespace {

class RecordingPresenter : public MainWindowPresenter
{
public:
    void show(const std::optional<QString> &sessionKey, bool resetToChat) override
    {
        calls << (QStringLiteral("show:") + sessionKey.value_or(QStringLiteral("-")) + (resetToChat ? u'1' : u'0'));
    }
    void orderOut() override { }
    QWindow *window() const override { return nullptr; }
    std::optional<QString> visibleSessionKey() const override { return std::nullopt; }
    void injectAndSend(const QString &message) override { calls << (QStringLiteral("send:") + message); }
    QStringList calls;
};

} // namespace

TEST(AskVantrelService, BlankSelectionIsRefusedAndTheTextIsTrimmed)
{
    RecordingPresenter presenter;
    QList<std::chrono::milliseconds> waits;
    AskVantrelService::Dependencies deps;
    deps.presenter = [&] { return &presenter; };
    deps.sleep = [&](std::chrono::milliseconds delay) -> QCoro::Task<void> {
        waits << delay;
        QTimer timer;
        timer.start(0);
        co_await timer;
    };
    std::optional<QString> selection = QStringLiteral(" \t\n ");
    deps.selection = [&] { return selection; };
    AskVantrelService service(deps);

    EXPECT_EQ(service.askAboutSelection(), QStringLiteral("No text was selected."));
    EXPECT_EQ(service.askVantrel(std::nullopt), QStringLiteral("No text was selected."));
    EXPECT_TRUE(presenter.calls.isEmpty());

    selection = QStringLiteral("\n  why is the sky blue?  \n");
    EXPECT_EQ(service.askAboutSelection(), std::nullopt);
    // The window comes up at once; the message follows after the pause.
    EXPECT_EQ(presenter.calls, QStringList { QStringLiteral("show:-0") });
    ASSERT_TRUE(test::waitUntil([&] { return presenter.calls.size() == 2; }));
    EXPECT_EQ(presenter.calls.at(1),
        QStringLiteral("send:The user selected this text and wants help with it:\n\nwhy is the sky blue?"));
    EXPECT_EQ(waits, QList<std::chrono::milliseconds> { std::chrono::milliseconds(200) });
}
