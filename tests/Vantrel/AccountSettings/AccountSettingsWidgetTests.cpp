// The account settings pane, its rows, the permission rows, the microphone picker and the
// sign-in page, offscreen.

#include "Vantrel/Account/SignInFlow.h"
#include "Vantrel/AccountSettings/Widgets/ConsumerMicPicker.h"
#include "Vantrel/AccountSettings/Widgets/ConsumerPermissionRow.h"
#include "Vantrel/AccountSettings/Widgets/SignInPage.h"
#include "Vantrel/AccountSettings/Widgets/VantrelConsumerSettingsView.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Platform/FakePermissionBackend.h"
#include "Vantrel/State/AppState.h"

#include "../Account/AccountTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>

using namespace vantrel;
using vantrel::test::AccountBench;
using vantrel::test::runVoidTask;

namespace {

struct PaneBench
{
    AccountBench account;
    QList<QUrl> opened;
    QList<Capability> settingsOpened;
    std::map<Capability, std::shared_ptr<FakePermissionBackend>> backends;

    VantrelConsumerSettingsView::Dependencies deps(AppState *state = nullptr)
    {
        VantrelConsumerSettingsView::Dependencies d;
        d.auth = account.manager.get();
        d.defaults = account.defaults;
        d.state = state;
        d.openUrl = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        d.backend = [this](Capability capability) {
            auto backend = std::make_shared<FakePermissionBackend>();
            backends[capability] = backend;
            return backend;
        };
        d.openSettings = [this](Capability capability) { settingsOpened.append(capability); };
        d.versionString = QStringLiteral("2.3.0 (418)");
        d.followApplicationState = false;
        return d;
    }
};

} // namespace

TEST(VantrelConsumerSettingsView, InitialsAndVersion)
{
    const std::pair<std::optional<QString>, QString> initials[] = {
        { std::nullopt, QStringLiteral("?") },
        { QString(), QStringLiteral("?") },
        { QStringLiteral("jane.doe@x.com"), QStringLiteral("JD") },
        { QStringLiteral("jane@x.com"), QStringLiteral("JA") },
        { QStringLiteral("j@x.com"), QStringLiteral("J") },
        { QStringLiteral("mary-ann_lee@x.com"), QStringLiteral("MA") },
        { QStringLiteral("_x@x.com"), QStringLiteral("_X") },
        { QStringLiteral("@x.com"), QString() },
        { QStringLiteral("José Núñez"), QStringLiteral("JN") },
    };
    for (const auto &[input, expected] : initials)
        EXPECT_EQ(VantrelConsumerSettingsView::initials(input), expected)
            << input.value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(VantrelConsumerSettingsView::versionString(QStringLiteral("2.3.0"), QStringLiteral("418")),
        QStringLiteral("2.3.0 (418)"));
    EXPECT_EQ(
        VantrelConsumerSettingsView::versionString(QStringLiteral("2.3.0"), std::nullopt), QStringLiteral("2.3.0"));
    EXPECT_EQ(
        VantrelConsumerSettingsView::versionString(std::nullopt, QStringLiteral("418")), QStringLiteral("dev (418)"));
}

TEST(VantrelConsumerSettingsView, SignedOutAndSignedInWithMixedIntegrations)
{
    PaneBench bench;
    VantrelConsumerSettingsView pane(bench.deps());
    pane.resize(640, 900);
    pane.show();
    EXPECT_EQ(pane.emailLabel()->text(), QStringLiteral("Not signed in"));
    EXPECT_EQ(pane.avatarLabel()->text(), QStringLiteral("?"));
    ASSERT_EQ(pane.integrationRows().size(), 5);
    for (IntegrationRow *row : pane.integrationRows())
        EXPECT_TRUE(row->connectButton()->isVisible());
    // Only Telegram has its own accent.
    EXPECT_NE(pane.integrationRows().at(0)->glyph()->color(), VantrelTheme::accent());
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(pane.integrationRows().at(i)->glyph()->color(), VantrelTheme::accent());
    EXPECT_TRUE(pane.signOutButton()->isVisible());
    EXPECT_EQ(pane.signOutButton()->titleLabel()->palette().color(QPalette::WindowText), VantrelTheme::dangerText());

    bench.account.manager->applyHydratedState(
        { true, QStringLiteral("jane.doe@example.com"), QStringLiteral("u"), {}, {} });
    EXPECT_EQ(pane.emailLabel()->text(), QStringLiteral("jane.doe@example.com"));
    EXPECT_EQ(pane.avatarLabel()->text(), QStringLiteral("JD"));

    // Connect opens the service base followed by the path, exactly.
    pane.integrationRows().at(1)->connectButton()->click();
    ASSERT_EQ(bench.opened.size(), 1);
    EXPECT_EQ(bench.opened.constFirst().toString(),
        bench.account.service.baseUrl() + QStringLiteral("/connect?service=gmail"));
}

TEST(VantrelConsumerSettingsView, IntegrationFlagsFromTheManager)
{
    PaneBench bench;
    bench.account.service.integrationFlags = QJsonObject { { QStringLiteral("telegramConnected"), true },
        { QStringLiteral("outlookMailConnected"), true } };
    const auto session = bench.account.service.issueSession();
    VantrelConsumerSettingsView pane(bench.deps());
    pane.show();
    QSignalSpy refreshed(bench.account.manager.get(), &VantrelAuthManager::accountRefreshFinished);
    ASSERT_TRUE(runVoidTask(bench.account.store->signIn(
        session.idToken, QStringLiteral("ada@example.com"), QStringLiteral("u"), session.refreshToken)));
    ASSERT_TRUE(test::waitUntil([&refreshed] { return refreshed.count() == 1; }));
    const bool expected[] = { true, false, false, true, false };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pane.integrationRows().at(i)->isConnected(), expected[i]) << i;
        EXPECT_EQ(pane.integrationRows().at(i)->connectedBadge()->isVisible(), expected[i]) << i;
        EXPECT_EQ(pane.integrationRows().at(i)->connectButton()->isVisible(), !expected[i]) << i;
    }
    // Connected rows draw their glyph green.
    EXPECT_EQ(pane.integrationRows().at(0)->glyph()->color(), AccountRowStyle::systemGreen());
    // Sign Out through the pane signs the store out and clears the rows.
    pane.signOutButton()->click();
    ASSERT_TRUE(test::waitUntil([&bench] { return !bench.account.store->isSignedIn(); }));
    EXPECT_EQ(pane.emailLabel()->text(), QStringLiteral("Not signed in"));
    EXPECT_FALSE(pane.integrationRows().at(0)->isConnected());
}

TEST(VantrelConsumerSettingsView, StartOnLoginShowsAndSetsTheAppSetting)
{
    PaneBench bench;
    {
        // Without an app state: the key alone, on while absent.
        VantrelConsumerSettingsView pane(bench.deps());
        EXPECT_TRUE(pane.launchAtLoginToggle()->toggle()->isChecked());
        pane.launchAtLoginToggle()->toggle()->click();
        EXPECT_EQ(bench.account.defaults->storedBool(VantrelConsumerSettingsView::launchAtLoginKey), false);
    }
    AppState state(true);
    VantrelConsumerSettingsView pane(bench.deps(&state));
    EXPECT_EQ(pane.launchAtLoginToggle()->toggle()->isChecked(), state.launchAtLogin());
    const bool before = state.launchAtLogin();
    pane.launchAtLoginToggle()->toggle()->click();
    EXPECT_EQ(state.launchAtLogin(), !before);
    EXPECT_EQ(bench.account.defaults->storedBool(VantrelConsumerSettingsView::launchAtLoginKey), !before);
    state.setLaunchAtLogin(before);
    EXPECT_EQ(pane.launchAtLoginToggle()->toggle()->isChecked(), before);
}

TEST(VantrelConsumerSettingsView, SevenPermissionRowsThatCheckAndOpenSettings)
{
    PaneBench bench;
    bench.account.defaults->setBool(VantrelConsumerSettingsView::appleScriptGrantedKey, true);
    VantrelConsumerSettingsView pane(bench.deps());
    const QList<Capability> order { Capability::microphone, Capability::notifications, Capability::accessibility,
        Capability::speechRecognition, Capability::appleScript, Capability::screenRecording, Capability::camera };
    ASSERT_EQ(pane.permissionRows().size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(pane.permissionRows().at(i)->capability(), order.at(i));
    ConsumerPermissionRow *microphone = pane.permissionRows().at(0);
    ConsumerPermissionRow *automation = pane.permissionRows().at(4);
    EXPECT_FALSE(microphone->granted());
    EXPECT_TRUE(automation->granted());
    bench.backends[Capability::microphone]->answer = true;
    pane.show();
    ASSERT_TRUE(test::waitUntil([microphone] { return microphone->granted(); }));
    EXPECT_EQ(microphone->subtitleLabel()->text(), QStringLiteral("Granted"));
    EXPECT_TRUE(microphone->trailingCheck()->isVisible());
    // A granted row does nothing on click; a missing one opens the desktop's page.
    microphone->click();
    EXPECT_TRUE(bench.settingsOpened.isEmpty());
    ConsumerPermissionRow *camera = pane.permissionRows().at(6);
    ASSERT_TRUE(test::waitUntil([&bench] { return bench.backends[Capability::camera] != nullptr; }));
    EXPECT_EQ(camera->trailingText()->text(), QStringLiteral("Click to enable"));
    camera->click();
    EXPECT_EQ(bench.settingsOpened, QList<Capability> { Capability::camera });
    EXPECT_EQ(ConsumerPermissionRow::texts(Capability::screenRecording).subtitle,
        QStringLiteral("Lets Vantrel see what\u2019s on your screen"));
    EXPECT_EQ(ConsumerPermissionRow::texts(Capability::location).title, QStringLiteral("Permission"));
}

TEST(ConsumerMicPicker, ListsInputsAndStoresTheChoice)
{
    AppState state(true);
    QList<ConsumerMicPicker::MicItem> devices;
    ConsumerMicPicker picker(state, [&devices] { return devices; });
    picker.show();
    EXPECT_EQ(picker.picker()->count(), 1);
    EXPECT_EQ(picker.picker()->itemText(0), QStringLiteral("System Default"));
    devices = { { QStringLiteral("usb-1"), QStringLiteral("USB Mic") },
        { QStringLiteral("hdmi"), QStringLiteral("Monitor") } };
    picker.loadMics();
    ASSERT_EQ(picker.picker()->count(), 3);
    EXPECT_EQ(picker.picker()->itemText(2), QStringLiteral("Monitor"));
    picker.choose(QStringLiteral("usb-1"));
    EXPECT_EQ(state.voiceWakeMicID(), QStringLiteral("usb-1"));
    EXPECT_EQ(state.voiceWakeMicName(), QStringLiteral("USB Mic"));
    EXPECT_EQ(picker.picker()->currentIndex(), 1);
    picker.choose(QString());
    EXPECT_EQ(state.voiceWakeMicID(), QString());
    EXPECT_EQ(state.voiceWakeMicName(), QString());
}

TEST(SignInPage, FacesFollowTheFlowAndTheStore)
{
    AccountBench bench(false);
    AuthCallbackServer server(bench.attempts);
    QList<QUrl> opened;
    SignInFlow flow(SignInFlow::Dependencies { bench.store.get(), &server, &bench.attempts, bench.defaults,
        [&opened](const QUrl &url, std::function<void()>) {
            opened.append(url);
            return true;
        },
        {}, {} });
    SignInPage page(*bench.store, flow);
    page.resize(630, 760);
    page.show();
    EXPECT_EQ(page.face(), SignInPage::Face::buttons);
    EXPECT_TRUE(page.signInButton()->isVisible());
    page.signInButton()->click();
    EXPECT_EQ(page.face(), SignInPage::Face::waiting);
    EXPECT_TRUE(page.cancelButton()->isVisible());
    EXPECT_EQ(opened.size(), 1);
    page.cancelButton()->click();
    EXPECT_EQ(page.face(), SignInPage::Face::buttons);
    EXPECT_FALSE(server.isListening());
    ASSERT_TRUE(runVoidTask(bench.store->signIn(
        QStringLiteral("t"), QStringLiteral("ada@example.com"), QStringLiteral("u"), std::nullopt)));
    EXPECT_EQ(page.face(), SignInPage::Face::signedIn);
    EXPECT_EQ(page.emailLabel()->text(), QStringLiteral("ada@example.com"));
}

TEST(SignInPage, WithoutABrowserItSaysSoAndOffersTheLink)
{
    AccountBench bench(false);
    AuthCallbackServer server(bench.attempts);
    QList<QUrl> opened;
    QList<std::function<void()>> reports;
    bool starts = false; // the first opener cannot even start
    SignInFlow flow(SignInFlow::Dependencies { bench.store.get(), &server, &bench.attempts, bench.defaults,
        [&](const QUrl &url, std::function<void()> failedLater) {
            opened.append(url);
            reports.append(std::move(failedLater));
            return starts;
        },
        {}, {} });
    SignInPage page(*bench.store, flow);
    page.resize(630, 760);
    page.show();
    page.signInButton()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(page.face(), SignInPage::Face::waiting) << "the sign-in still waits for the link";
    EXPECT_TRUE(flow.browserUnavailable());
    EXPECT_TRUE(page.noBrowserBlock()->isVisible());
    EXPECT_TRUE(page.waitingHint()->text().startsWith(QStringLiteral("No browser could be opened")));
    EXPECT_EQ(page.linkField()->text(), opened.first().toString(QUrl::FullyEncoded));
    page.copyLinkButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), opened.first().toString(QUrl::FullyEncoded));

    // Cancel hides the link; a new start whose opener starts shows none until it reports.
    page.cancelButton()->click();
    EXPECT_FALSE(flow.browserUnavailable());
    EXPECT_TRUE(flow.signInLink().isEmpty());
    starts = true;
    page.signInButton()->click();
    EXPECT_FALSE(page.noBrowserBlock()->isVisible());
    EXPECT_EQ(page.waitingHint()->text(), QStringLiteral("Complete sign-in in your browser, then come back here."));
    reports.first()(); // the first attempt's late report changes nothing
    EXPECT_FALSE(flow.browserUnavailable());
    reports.last()(); // xdg-open found no browser
    EXPECT_TRUE(page.noBrowserBlock()->isVisible());
    EXPECT_EQ(page.linkField()->text(), opened.last().toString(QUrl::FullyEncoded));
    EXPECT_NE(opened.first(), opened.last()) << "each attempt has its own state";
    flow.cancel();
}
