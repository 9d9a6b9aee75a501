// The General pane's widgets offscreen: which card each sign-in state and mode shows, the
// remote card's discovery following the card, the SSH row's validation and test button, the
// masked token, the deletion alert's Cancel, and no Updates section without a working updater.
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"
#include "Vantrel/Platform/HotkeyBackend.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/GlobalHotkey.h"
#include "Vantrel/Shell/UpdaterProviding.h"
#include "Vantrel/Shell/Widgets/DesktopShortcutNoteView.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include "../Support/GeneralPanePreview.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using namespace vantrel;
using test::runVoidTask;

namespace {

struct ViewRig
{
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    AppState state { true };
    std::unique_ptr<AuthStore> auth;
    int probes = 0;
    std::unique_ptr<GeneralSettings> pane;

    explicit ViewRig(UpdaterProviding *updater = nullptr)
    {
        KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
        auth = std::make_unique<AuthStore>(defaults);
        GeneralSettings::Dependencies deps = test::generalPanePreview(state, *auth, defaults);
        deps.model.probe = [this]() -> QCoro::Task<RemoteGatewayProbeResult> {
            ++probes;
            co_return RemoteGatewayProbeResult::failed(QStringLiteral("Disconnected"));
        };
        deps.updater = updater;
        pane = std::make_unique<GeneralSettings>(std::move(deps));
        pane->resize(680, 900);
        pane->show();
    }
    ~ViewRig() { pane.reset(); }
};

} // namespace

TEST(GeneralSettingsView, AccountCardFollowsTheSignIn)
{
    ViewRig rig;
    EXPECT_TRUE(rig.pane->signedOutCard()->isVisible());
    EXPECT_FALSE(rig.pane->signedInCard()->isVisible());
    EXPECT_FALSE(rig.pane->deleteButton()->isVisible());
    ASSERT_TRUE(runVoidTask(rig.auth->signIn(
        QStringLiteral("token"), QStringLiteral("ada@example.com"), QStringLiteral("uid"), std::nullopt)));
    EXPECT_TRUE(rig.pane->signedInCard()->isVisible());
    EXPECT_FALSE(rig.pane->signedOutCard()->isVisible());
    EXPECT_TRUE(rig.pane->deleteButton()->isVisible());
    ASSERT_TRUE(runVoidTask(rig.auth->signOut()));
    EXPECT_TRUE(rig.pane->signedOutCard()->isVisible());
}

TEST(GeneralSettingsView, EachModeShowsItsCardAndDiscoveryFollowsTheRemoteCard)
{
    ViewRig rig;
    rig.state.setConnectionMode(ConnectionMode::unconfigured);
    EXPECT_FALSE(rig.pane->localCards()->isVisible());
    EXPECT_FALSE(rig.pane->remoteCard()->isVisible());
    rig.state.setConnectionMode(ConnectionMode::local);
    EXPECT_TRUE(rig.pane->localCards()->isVisible());
    rig.state.setConnectionMode(ConnectionMode::cloud);
    EXPECT_TRUE(rig.pane->cloudCard()->isVisible());
    EXPECT_FALSE(rig.pane->localCards()->isVisible());
    EXPECT_FALSE(rig.pane->discovery()->isBrowsing());
    rig.state.setConnectionMode(ConnectionMode::remote);
    EXPECT_TRUE(rig.pane->remoteCard()->isVisible());
    EXPECT_TRUE(rig.pane->discovery()->isBrowsing());
    rig.state.setConnectionMode(ConnectionMode::local);
    EXPECT_FALSE(rig.pane->discovery()->isBrowsing());
    rig.state.setConnectionMode(ConnectionMode::remote);
    EXPECT_TRUE(rig.pane->discovery()->isBrowsing());
    rig.pane->hide();
    EXPECT_FALSE(rig.pane->discovery()->isBrowsing());
}

TEST(GeneralSettingsView, SshRowValidationAndTheTestButton)
{
    ViewRig rig;
    rig.state.setConnectionMode(ConnectionMode::remote);
    rig.state.setRemoteTransport(RemoteTransport::ssh);
    rig.state.setRemoteTarget(QStringLiteral("-oProxyCommand=touch /tmp/x"));
    QPushButton *test = rig.pane->testRemoteButton();
    EXPECT_FALSE(test->isEnabled());
    bool shown = false;
    for (QLabel *label : rig.pane->findChildren<QLabel *>())
        shown |= label->isVisible() && label->text() == QStringLiteral("SSH target cannot start with '-'");
    EXPECT_TRUE(shown);
    rig.state.setRemoteTarget(QStringLiteral("ssh ada@build-box"));
    EXPECT_TRUE(test->isEnabled());
    test->click();
    EXPECT_EQ(rig.probes, 1);
    EXPECT_EQ(rig.pane->remoteStatusLabel()->text(), QStringLiteral("Disconnected"));
    EXPECT_EQ(rig.pane->remoteStatusLabel()->textFormat(), Qt::PlainText);

    rig.state.setRemoteTransport(RemoteTransport::direct);
    rig.state.setRemoteUrl(QStringLiteral("   "));
    EXPECT_FALSE(rig.pane->testRemoteButton()->isEnabled());

    bool masked = false;
    for (QLineEdit *field : rig.pane->findChildren<QLineEdit *>())
        masked |= field->placeholderText().contains(QStringLiteral("gateway.remote.token"))
            && field->echoMode() == QLineEdit::Password;
    EXPECT_TRUE(masked);
}

TEST(GeneralSettingsView, DeleteAlertCancelSendsNothingAndNoUpdatesSection)
{
    DisabledUpdaterController disabled;
    ViewRig rig(&disabled);
    EXPECT_EQ(rig.pane->updatesSection(), nullptr);
    ASSERT_TRUE(runVoidTask(rig.auth->signIn(
        QStringLiteral("token"), QStringLiteral("ada@example.com"), QStringLiteral("uid"), std::nullopt)));
    rig.pane->showDeleteConfirmation();
    auto *box = qobject_cast<QMessageBox *>(rig.pane->deleteConfirmation());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Delete your account?"));
    box->button(QMessageBox::Cancel)->click();
    EXPECT_FALSE(rig.pane->model().deleteStatus().has_value());
    EXPECT_TRUE(rig.auth->isSignedIn());
}

namespace GeneralSettingsViewTests {
// An X server on which the window manager holds Alt+Space, or none does.
class AltSpaceServer final : public HotkeyBackend
{
public:
    explicit AltSpaceServer(bool held)
        : m_held(held)
    {
    }
    bool grab(std::function<void()>) override { return !m_held; }
    void ungrab() override { }
    bool grabsFromServer() const override { return true; }

private:
    bool m_held;
};
} // namespace GeneralSettingsViewTests

// Under X the window manager usually holds Alt+Space (its window menu): the pane says so and
// offers the commands to bind in the desktop's keyboard settings, as on Wayland without a
// shortcut service. Where the grab succeeds, nothing is said.
TEST(GeneralSettingsView, AltSpaceHeldByTheWindowManagerShowsTheCommands)
{
    for (const bool held : { true, false }) {
        SCOPED_TRACE(held ? "held" : "free");
        GlobalHotkey hotkey(std::make_unique<GeneralSettingsViewTests::AltSpaceServer>(held));
        SharedInstance<GlobalHotkey>::Scoped installed(hotkey);
        ViewRig rig;
        ASSERT_NE(rig.pane->shortcutsSection(), nullptr);
        EXPECT_FALSE(rig.pane->shortcutsSection()->isVisible()); // nothing tried yet
        hotkey.registerHandler([] {});
        EXPECT_EQ(hotkey.isRefused(), held);
        EXPECT_EQ(rig.pane->shortcutsSection()->isVisible(), held);
        if (!held)
            continue;
        const QString text = rig.pane->shortcutsNote()->textLabel()->text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Another program, usually the window manager, already uses "
                                                   "Alt+Space")))
            << text.toStdString();
        EXPECT_EQ(rig.pane->shortcutsNote()->textLabel()->textFormat(), Qt::PlainText);
        const QList<QLineEdit *> commands = rig.pane->shortcutsNote()->commandFields();
        ASSERT_EQ(commands.size(), 2);
        const QString program = QCoreApplication::applicationFilePath();
        EXPECT_EQ(commands.at(0)->text(), program + QStringLiteral(" --toggle-chat"));
        EXPECT_EQ(commands.at(1)->text(), program);
        // Given up at termination, the note goes.
        hotkey.unregister();
        EXPECT_FALSE(rig.pane->shortcutsSection()->isVisible());
    }
}
