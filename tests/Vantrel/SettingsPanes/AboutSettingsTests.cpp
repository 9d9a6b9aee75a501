// The About pane: its version and build lines from an information map, the links and which
// addresses it opens, and the update setting pushed to a recording updater.

#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/SettingsPanes/AboutInfo.h"
#include "Vantrel/SettingsPanes/Widgets/AboutSettings.h"
#include "Vantrel/Shell/UpdaterProviding.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace Qt::Literals::StringLiterals;

namespace {

// Records what the pane asks of the updater (no real updater exists on this platform).
class RecordingUpdater final : public UpdaterProviding
{
public:
    explicit RecordingUpdater(bool available)
        : m_available(available)
    {
    }
    bool automaticallyChecksForUpdates() const override { return checks; }
    void setAutomaticallyChecksForUpdates(bool value) override
    {
        checks = value;
        calls.append(u"checks="_s + (value ? u"on"_s : u"off"_s));
    }
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool value) override
    {
        downloads = value;
        calls.append(u"downloads="_s + (value ? u"on"_s : u"off"_s));
    }
    bool isAvailable() const override { return m_available; }
    UpdateStatus &updateStatus() override { return status; }
    void checkForUpdates() override { calls.append(u"check"_s); }

    bool checks = false;
    bool downloads = false;
    QStringList calls;
    UpdateStatus status;

private:
    bool m_available;
};

} // namespace

TEST(AboutInfo, VersionAndBuildLines)
{
    struct Case
    {
        QVariantMap info;
        QString version;
        QString suffix;
    };
    const Case cases[] = {
        { { { u"CFBundleShortVersionString"_s, u"1.2.3"_s }, { u"CFBundleVersion"_s, u"45"_s } }, u"1.2.3 (45)"_s,
            QString() },
        { { { u"CFBundleVersion"_s, u"45"_s } }, u"dev (45)"_s, QString() },
        { {}, u"dev"_s, QString() },
        // Not text: absent.
        { { { u"CFBundleShortVersionString"_s, 7 }, { u"CFBundleVersion"_s, 8 } }, u"dev"_s, QString() },
        { { { u"VantrelGitCommit"_s, u"abc1234"_s } }, u"dev"_s, u" (abc1234)"_s },
        { { { u"VantrelGitCommit"_s, u"unknown"_s } }, u"dev"_s, QString() },
        { { { u"VantrelGitCommit"_s, QString() } }, u"dev"_s, QString() },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(about::versionString(c.info), c.version);
        EXPECT_EQ(about::buildSuffix(c.info), c.suffix);
    }
    EXPECT_EQ(about::gitCommit({}), u"unknown"_s);
}

TEST(AboutInfo, BuildTimeParsesOnlyTheExactShape)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(about::parseInternetDateTime(u"2026-12-14T21:05:09Z"_s),
        QDateTime(QDate(2026, 12, 14), QTime(21, 5, 9), Qt::UTC));
    EXPECT_EQ(about::parseInternetDateTime(u"2026-12-14T23:05:09+02:00"_s),
        QDateTime(QDate(2026, 12, 14), QTime(21, 5, 9), Qt::UTC));
    for (const QString &bad : { u"2026-12-14T21:05:09.123Z"_s, u"2026-12-14 21:05:09Z"_s, u"2026-12-14T21:05Z"_s,
             u"2026-13-14T21:05:09Z"_s, u"2026-12-14T21:05:09"_s, u"yesterday"_s, QString() })
        EXPECT_FALSE(about::parseInternetDateTime(bad)) << bad.toStdString();

    // Shown in local time in the locale's medium date and short time.
    const QDateTime instant(QDate(2026, 12, 14), QTime(21, 5, 9), Qt::UTC);
    const QDateTime local = instant.toLocalTime();
    const auto shown = about::buildTimestamp({ { u"VantrelBuildTimestamp"_s, u"2026-12-14T21:05:09Z"_s } }, english);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->startsWith(english.toString(local.date(), u"MMM d, yyyy"_s))) << shown->toStdString();
    EXPECT_TRUE(shown->endsWith(english.toString(local.time(), QLocale::ShortFormat))) << shown->toStdString();
    // A fraction does not parse: the text as it is.
    EXPECT_EQ(about::buildTimestamp({ { u"VantrelBuildTimestamp"_s, u"2026-12-14T21:05:09.5Z"_s } }, english),
        u"2026-12-14T21:05:09.5Z"_s);
    EXPECT_FALSE(about::buildTimestamp({}, english));
    EXPECT_FALSE(about::buildTimestamp({ { u"VantrelBuildTimestamp"_s, 12 } }, english));
}

TEST(AboutInfo, OnlyWebAndMailLinksOpen)
{
    const std::pair<const char *, bool> cases[] = {
        { "https://vantrel.app/privacy", true },
        { "http://example.org", true },
        { "mailto:support@vantrel.app", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "vantrel://agent?message=x", false },
        { "https://", false },
        { "mailto:", false },
        { "not a url", false },
    };
    for (const auto &[text, openable] : cases)
        EXPECT_EQ(about::isOpenable(QUrl(QString::fromUtf8(text), QUrl::StrictMode)), openable) << text;
    const QList<about::Link> links = about::links();
    ASSERT_EQ(links.size(), 6);
    for (const about::Link &link : links)
        EXPECT_TRUE(about::isOpenable(QUrl(link.url))) << link.url.toStdString();
    EXPECT_TRUE(links[2].url.endsWith(u"/privacy"_s));
    EXPECT_TRUE(links[3].url.endsWith(u"/terms"_s));
    EXPECT_TRUE(links[4].url.endsWith(u"/studio/settings"_s));
    EXPECT_TRUE(links[5].url.startsWith(u"mailto:"_s));
}

TEST(AboutUpdaterSettings, PushedOnceOnShowAndOnEveryChange)
{
    auto defaults = std::make_shared<UserDefaults>();
    RecordingUpdater updater(true);
    AboutUpdaterSettings settings(&updater, defaults);
    // Absent: on.
    EXPECT_TRUE(settings.autoCheckEnabled());
    settings.paneShown();
    settings.paneShown();
    EXPECT_EQ(updater.calls, (QStringList { u"checks=on"_s, u"downloads=on"_s }));
    settings.setAutoCheckEnabled(false);
    EXPECT_FALSE(updater.checks);
    EXPECT_FALSE(updater.downloads);
    EXPECT_EQ(defaults->storedBool(u"autoUpdateEnabled"_s), false);
    // A new pane pushes the stored value again.
    updater.calls.clear();
    AboutUpdaterSettings second(&updater, defaults);
    second.paneShown();
    EXPECT_EQ(updater.calls, (QStringList { u"checks=off"_s, u"downloads=off"_s }));
    // Without an updater nothing happens, and the state is not marked loaded.
    AboutUpdaterSettings none(nullptr, defaults);
    none.paneShown();
    EXPECT_FALSE(none.didLoadUpdaterState());
    none.setAutoCheckEnabled(true);
    EXPECT_EQ(defaults->storedBool(u"autoUpdateEnabled"_s), true);
}

TEST(AboutSettingsPane, ShowsTheBuildAndOpensOnlySafeLinks)
{
    AboutSettings::Dependencies deps;
    deps.info = { { u"CFBundleShortVersionString"_s, u"0.1.0"_s }, { u"CFBundleVersion"_s, u"12"_s },
        { u"VantrelBuildTimestamp"_s, u"not a time"_s }, { u"VantrelGitCommit"_s, u"abc1234"_s } };
    deps.defaults = std::make_shared<UserDefaults>();
    QList<QUrl> opened;
    deps.openUrl = [&opened](const QUrl &url) { opened.append(url); };
    DisabledUpdaterController disabled;
    deps.updater = &disabled;
    AboutSettings pane(std::move(deps));
    pane.show();
    EXPECT_EQ(pane.versionText(), u"Version 0.1.0 (12)"_s);
    EXPECT_EQ(pane.builtText(), u"Built not a time (abc1234)"_s);
    EXPECT_EQ(pane.linkTitles(),
        (QStringList { u"Website"_s, u"Discord"_s, u"Privacy Policy"_s, u"Terms of Service"_s, u"Delete Account"_s,
            u"Support"_s }));
    // The disabled updater of this platform.
    ASSERT_TRUE(pane.unavailableLabel());
    EXPECT_EQ(pane.unavailableLabel()->text(), u"Updates unavailable in this build."_s);
    EXPECT_FALSE(pane.autoCheckBox());
    EXPECT_FALSE(pane.openLink(u"file:///etc/passwd"_s));
    EXPECT_TRUE(pane.openLink(u"https://vantrel.app"_s));
    static_cast<QAbstractButton *>(pane.iconButton())->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].scheme(), u"https"_s);
}

TEST(AboutSettingsPane, UpdateSectionFollowsTheUpdater)
{
    {
        AboutSettings::Dependencies deps;
        deps.info = { { u"VantrelGitCommit"_s, u"abc"_s } };
        deps.defaults = std::make_shared<UserDefaults>();
        AboutSettings pane(std::move(deps));
        // No build time: no "Built" line, so the commit shows nowhere.
        EXPECT_TRUE(pane.builtText().isEmpty());
        EXPECT_FALSE(pane.unavailableLabel());
        EXPECT_FALSE(pane.autoCheckBox());
    }
    RecordingUpdater updater(true);
    AboutSettings::Dependencies deps;
    deps.defaults = std::make_shared<UserDefaults>();
    deps.updater = &updater;
    AboutSettings pane(std::move(deps));
    pane.show();
    ASSERT_TRUE(pane.autoCheckBox());
    EXPECT_TRUE(pane.autoCheckBox()->isChecked());
    pane.autoCheckBox()->click();
    EXPECT_FALSE(updater.checks);
    EXPECT_FALSE(updater.downloads);
    pane.checkButton()->click();
    EXPECT_EQ(updater.calls.constLast(), u"check"_s);
}
