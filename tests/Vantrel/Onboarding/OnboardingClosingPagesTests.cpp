// The onboarding's closing pages offscreen: the connect-tools page (its start checks against the
// development account service, the rows, "Connect"), the Telegram block's faces and button,
// the ready page (account row, the status check each time it becomes current, launch at
// login), and the voice input page (microphones from a fake list, the two settings).

#include "Vantrel/Onboarding/OnboardingConnectedServices.h"
#include "Vantrel/Onboarding/Widgets/OnboardingConnectToolsPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingReadyPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingServiceRows.h"
#include "Vantrel/Onboarding/Widgets/OnboardingView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingVoiceInputPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWindow.h"
#include "Vantrel/State/AppState.h"

#include "../Account/AccountTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel;
using test::AccountBench;
using test::runVoidTask;
using test::waitUntil;
using Services = OnboardingConnectedServices;
namespace P = OnboardingPage;

namespace {

// A window in remote mode (no wizard) whose account pages talk to the development service.
struct Rig
{
    AccountBench bench { false };
    AppState state { true };
    QTemporaryDir folder;
    QList<QUrl> opened;
    std::unique_ptr<OnboardingWindow> window;

    explicit Rig(bool signedIn = true)
    {
        if (signedIn) {
            const auto session = bench.service.issueSession();
            EXPECT_TRUE(runVoidTask(bench.store->signIn(
                session.idToken, QStringLiteral("ann@example.com"), QStringLiteral("u"), session.refreshToken)));
        }
        OnboardingWindow::Dependencies d;
        d.flow.connectionMode = [] { return ConnectionMode::remote; };
        d.flow.isSignedIn = [this] { return bench.store->isSignedIn(); };
        d.workspace.loadConfig
            = []() -> QCoro::Task<protocol::AnyCodable::Object> { co_return protocol::AnyCodable::Object {}; };
        d.workspace.saveConfig = [](protocol::AnyCodable::Object) -> QCoro::Task<void> { co_return; };
        d.workspace.defaultFolder = [this] { return folder.filePath(QStringLiteral("workspace")); };
        d.workspace.connectionMode = [] { return ConnectionMode::remote; };
        AuthStore *store = bench.store.get();
        d.services.freshToken = [store] { return store->freshToken(); };
        std::shared_ptr<UserDefaults> defaults = bench.defaults;
        d.services.endpoints = [defaults] { return AccountEndpoints::current(*defaults); };
        d.services.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        d.services.pollInterval = std::chrono::milliseconds(5);
        d.auth = store;
        d.appState = &state;
        window = std::make_unique<OnboardingWindow>(std::move(d));
    }

    template<typename Page> Page *page(int number)
    {
        QWidget *frame = window->view()->pageWidget(number);
        return frame ? frame->findChild<Page *>() : nullptr;
    }
    qsizetype requests(const char *path) const { return bench.service.requestsTo(QString::fromLatin1(path)).size(); }
};

} // namespace

TEST(OnboardingClosingPages, ConnectToolsPageAsksOnceWhenBuilt)
{
    Rig rig;
    rig.bench.service.integrationFlags = QJsonObject { { QStringLiteral("gmailConnected"), true } };
    rig.window->show();
    auto *page = rig.page<OnboardingConnectToolsPage>(P::connectTools);
    ASSERT_TRUE(page);
    // The status, then the Telegram status, without the page being shown.
    ASSERT_TRUE(waitUntil([&] { return rig.requests("/api/telegram/status") >= 1; }));
    EXPECT_EQ(rig.requests("/api/integrations/status"), 1);
    ASSERT_TRUE(waitUntil([&] { return !rig.window->services().integrationsLoading(); }));
    EXPECT_TRUE(page->row(0)->isConnected());
    EXPECT_TRUE(page->row(0)->connectButton()->isHidden());
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(page->row(i)->isConnected());
        EXPECT_FALSE(page->row(i)->connectButton()->isHidden());
    }
    EXPECT_TRUE(page->progressLine()->isHidden());

    // "Connect" on Outlook Calendar opens its connect page and changes nothing.
    QTest::mouseClick(page->row(3)->connectButton(), Qt::LeftButton);
    ASSERT_EQ(rig.opened.size(), 1);
    EXPECT_EQ(
        rig.opened.at(0).toString(), rig.bench.service.baseUrl() + QStringLiteral("/connect?service=outlook-calendar"));
    EXPECT_FALSE(page->row(3)->isConnected());

    // Moving to the page and back asks nothing more.
    rig.window->flow().selectPosition(int(rig.window->flow().activeOrder().indexOf(P::connectTools)));
    rig.window->flow().selectPosition(0);
    test::runPastArmedTimers({ rig.window.get() });
    EXPECT_EQ(rig.requests("/api/integrations/status"), 1);
}

TEST(OnboardingClosingPages, SignedOutConnectToolsOffersEveryConnect)
{
    Rig rig(false);
    rig.window->show();
    auto *page = rig.page<OnboardingConnectToolsPage>(P::connectTools);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !rig.window->services().integrationsLoading(); }));
    test::runPastArmedTimers({ rig.window.get() });
    EXPECT_TRUE(rig.bench.service.requests().isEmpty());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(page->row(i)->connectButton()->isHidden());
    EXPECT_FALSE(page->telegram()->idleFace()->isHidden());
}

TEST(OnboardingClosingPages, TelegramBlockFollowsThePairing)
{
    Rig rig;
    rig.bench.service.telegramUsername = QStringLiteral("<b>ann</b>");
    rig.window->show();
    auto *ready = rig.page<OnboardingReadyPage>(P::ready);
    ASSERT_TRUE(ready);
    OnboardingTelegramBlock *block = ready->telegram();
    EXPECT_FALSE(block->idleFace()->isHidden());
    EXPECT_TRUE(block->pairingView()->isHidden());
    EXPECT_TRUE(block->connectedRow()->isHidden());
    EXPECT_TRUE(block->errorLabel()->isHidden());

    // A failure shows its text under the button, which works again.
    rig.bench.service.telegramPairFailures = 1;
    QTest::mouseClick(block->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !block->errorLabel()->isHidden(); }));
    EXPECT_EQ(block->errorLabel()->text(), Services::pairingFailedError);
    EXPECT_EQ(block->errorLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(block->connectButton()->isEnabled());

    // The keyboard presses it too; the QR view replaces the row.
    block->connectButton()->setFocus();
    QTest::keyClick(block->connectButton(), Qt::Key_Space);
    EXPECT_FALSE(block->connectButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !block->pairingView()->isHidden(); }));
    EXPECT_TRUE(block->idleFace()->isHidden());
    EXPECT_TRUE(block->pairingView()->code()->hasCode());
    QTest::mouseClick(block->pairingView()->openButton(), Qt::LeftButton);
    ASSERT_EQ(rig.opened.size(), 1);
    EXPECT_EQ(rig.opened.at(0).toString(), *rig.window->services().telegramPairingLink());

    // The phone opens the link: the poll turns the block to connected, name shown as text.
    QNetworkAccessManager network;
    QNetworkReply *visit = network.get(QNetworkRequest(rig.opened.at(0)));
    ASSERT_TRUE(waitUntil([visit] { return visit->isFinished(); }));
    visit->deleteLater();
    ASSERT_TRUE(waitUntil([&] { return !block->connectedRow()->isHidden(); }));
    EXPECT_TRUE(block->pairingView()->isHidden());
    EXPECT_EQ(block->connectedRow()->subtitleLabel()->text(), QStringLiteral("@<b>ann</b>"));
    EXPECT_EQ(block->connectedRow()->subtitleLabel()->textFormat(), Qt::PlainText);
    // The connect-tools page follows the same state.
    auto *tools = rig.page<OnboardingConnectToolsPage>(P::connectTools);
    ASSERT_TRUE(tools);
    EXPECT_FALSE(tools->telegram()->connectedRow()->isHidden());
}

TEST(OnboardingClosingPages, ReadyPageChecksEachTimeItBecomesCurrent)
{
    Rig rig;
    rig.window->show();
    auto *ready = rig.page<OnboardingReadyPage>(P::ready);
    ASSERT_TRUE(ready);
    // The connect-tools page's own check when built.
    ASSERT_TRUE(waitUntil([&] { return rig.requests("/api/telegram/status") == 1; }));
    test::runPastArmedTimers({ rig.window.get() });
    EXPECT_EQ(rig.requests("/api/telegram/status"), 1);
    OnboardingFlow &flow = rig.window->flow();
    const int readyPosition = int(flow.activeOrder().indexOf(P::ready));
    rig.bench.service.telegramPaired = true;
    flow.selectPosition(readyPosition);
    ASSERT_TRUE(waitUntil([&] { return rig.requests("/api/telegram/status") == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !ready->telegram()->connectedRow()->isHidden(); }));
    EXPECT_EQ(ready->telegram()->connectedRow()->subtitleLabel()->text(), QStringLiteral("@vantrel_dev"));
    flow.selectPosition(0);
    flow.selectPosition(readyPosition);
    ASSERT_TRUE(waitUntil([&] { return rig.requests("/api/telegram/status") == 3; }));
    // The service now says not connected: the block turns back.
    rig.bench.service.telegramPaired = false;
    flow.selectPosition(0);
    flow.selectPosition(readyPosition);
    ASSERT_TRUE(waitUntil([&] { return !ready->telegram()->idleFace()->isHidden(); }));
}

TEST(OnboardingClosingPages, ReadyPageAccountAndLaunchAtLogin)
{
    Rig rig;
    rig.window->show();
    auto *ready = rig.page<OnboardingReadyPage>(P::ready);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->accountRow()->subtitleLabel()->text(), QStringLiteral("ann@example.com"));
    EXPECT_TRUE(ready->accountRow()->isConnected());
    EXPECT_FALSE(ready->accountRow()->badge()->isHidden());
    EXPECT_EQ(ready->dashboardButton()->text(), QStringLiteral("Open 127.0.0.1"));
    QTest::mouseClick(ready->dashboardButton(), Qt::LeftButton);
    ASSERT_EQ(rig.opened.size(), 1);
    EXPECT_EQ(rig.opened.at(0).toString(), rig.bench.service.baseUrl() + QStringLiteral("/studio"));

    // Showing the page wrote nothing; each flip writes the state once.
    QList<bool> writes;
    QObject::connect(
        &rig.state, &AppState::launchAtLoginChanged, &rig.state, [&] { writes << rig.state.launchAtLogin(); });
    QCheckBox *launch = ready->launchAtLogin();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->isChecked(), rig.state.launchAtLogin());
    const bool initial = launch->isChecked();
    launch->click();
    launch->click();
    EXPECT_EQ(writes, (QList<bool> { !initial, initial }));
    // A change from elsewhere moves the switch without writing back.
    rig.state.setLaunchAtLogin(!initial);
    EXPECT_EQ(launch->isChecked(), !initial);
    EXPECT_EQ(writes.size(), 3);

    // Signing out turns the account row.
    ASSERT_TRUE(runVoidTask(rig.bench.store->signOut()));
    EXPECT_FALSE(ready->accountRow()->isConnected());
    EXPECT_TRUE(ready->accountRow()->badge()->isHidden());
}

TEST(OnboardingClosingPages, VoiceInputPage)
{
    AppState state(true);
    state.setVoiceWakeMicID(QStringLiteral("gone-device"));
    // There is no audio device here: the list is a fake of the app's device list.
    QList<AudioInputDevice> devices { { QStringLiteral("usb-1"), QStringLiteral("USB Mic") },
        { QStringLiteral("usb-2"), QStringLiteral("USB Mic") } };
    int asked = 0;
    OnboardingVoiceInputPage page(state, [&] {
        ++asked;
        return devices;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(page.voiceInputMics(),
        (QList<OnboardingMicItem> { { QStringLiteral("usb-1"), QStringLiteral("USB Mic") },
            { QStringLiteral("usb-2"), QStringLiteral("USB Mic") } }));
    QComboBox *picker = page.microphonePicker();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("System default"));
    // The stored id of a device that is gone matches no entry and stays stored.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(state.voiceWakeMicID(), QStringLiteral("gone-device"));
    // A device plugged in later is not listed until the page is built again.
    devices.append({ QStringLiteral("usb-3"), QStringLiteral("Headset") });
    EXPECT_EQ(picker->count(), 3);

    picker->setFocus();
    picker->setCurrentIndex(2);
    Q_EMIT picker->activated(2);
    EXPECT_EQ(state.voiceWakeMicID(), QStringLiteral("usb-2"));
    picker->setCurrentIndex(0);
    Q_EMIT picker->activated(0);
    EXPECT_EQ(state.voiceWakeMicID(), QString());

    page.show();
    const bool wasOn = state.plinderEnabled();
    EXPECT_EQ(page.hintLine()->isVisible(), wasOn);
    page.handsFree()->click();
    EXPECT_EQ(state.plinderEnabled(), !wasOn);
    EXPECT_EQ(page.hintLine()->isVisible(), !wasOn);
    page.handsFree()->click();
    EXPECT_EQ(page.hintLine()->isVisible(), wasOn);

    // No microphones: "System default" only.
    OnboardingVoiceInputPage empty(state, [] { return QList<AudioInputDevice> {}; });
    EXPECT_EQ(empty.microphonePicker()->count(), 1);
}
