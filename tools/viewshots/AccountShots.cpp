// The account: the onboarding sign-in page (buttons, waiting, signed in), the account settings
// pane signed out and signed in with mixed integrations (live over the development account
// service), and the microphone picker. These surfaces are dark whatever the desktop palette.
#include "DevAccountService.h"
#include "Vantrel/Account/AccountEndpoints.h"
#include "Vantrel/Account/AuthCallbackServer.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Account/SignInAttempts.h"
#include "Vantrel/Account/SignInFlow.h"
#include "Vantrel/Account/VantrelAuthManager.h"
#include "Vantrel/AccountSettings/Widgets/ConsumerMicPicker.h"
#include "Vantrel/AccountSettings/Widgets/OnboardingSignInWindow.h"
#include "Vantrel/AccountSettings/Widgets/VantrelConsumerSettingsView.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Platform/FakePermissionBackend.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "ViewShots.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QScrollBar>

using namespace vantrel;
using namespace vantrel::viewshots;

namespace {

struct AccountWorld
{
    devgateway::DevAccountService service;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::unique_ptr<AuthStore> store;
    SignInAttempts attempts;
    std::unique_ptr<VantrelAuthManager> manager;
    std::unique_ptr<AuthCallbackServer> server;
    bool browserOpens = true;

    AccountWorld()
    {
        KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
        service.listen();
        for (const QString &key :
            { AccountEndpoints::serviceUrlKey, AccountEndpoints::siteUrlKey, AccountEndpoints::secureTokenUrlKey })
            defaults->setString(key, service.baseUrl());
        defaults->setString(AccountEndpoints::secureTokenApiKeyKey, service.apiKey);
        store = std::make_unique<AuthStore>(defaults);
        manager = std::make_unique<VantrelAuthManager>(
            VantrelAuthManager::Dependencies { store.get(), &attempts, defaults, {}, false });
        server = std::make_unique<AuthCallbackServer>(attempts);
    }

    bool signIn()
    {
        const auto session = service.issueSession();
        auto done = std::make_shared<bool>(false);
        const QMetaObject::Connection connection = QObject::connect(
            manager.get(), &VantrelAuthManager::accountRefreshFinished, manager.get(), [done] { *done = true; });
        runDetached(store->signIn(session.idToken, service.email, service.uid, session.refreshToken),
            QStringLiteral("sign in"));
        const bool finished = ShotContext::waitFor([done] { return *done; }, 5000);
        QObject::disconnect(connection);
        return finished;
    }

    VantrelConsumerSettingsView::Dependencies paneDeps(AppState *state)
    {
        VantrelConsumerSettingsView::Dependencies deps;
        deps.auth = manager.get();
        deps.defaults = defaults;
        deps.state = state;
        deps.openUrl = [](const QUrl &) { return true; };
        deps.backend = [](Capability capability) {
            return std::make_shared<FakePermissionBackend>(
                capability == Capability::microphone || capability == Capability::notifications);
        };
        deps.openSettings = [](Capability) {};
        deps.versionString = QStringLiteral("0.4.0 (1287)");
        deps.followApplicationState = false;
        return deps;
    }
};

void savePane(ShotContext &shot, VantrelConsumerSettingsView &pane, const QString &name)
{
    pane.resize(720, 900);
    pane.show();
    ShotContext::settle();
    shot.save(&pane, name);
    // The lower half: permissions, support and about.
    pane.verticalScrollBar()->setValue(pane.verticalScrollBar()->maximum());
    ShotContext::settle();
    shot.save(&pane, name + QStringLiteral("-end"));
}

} // namespace

VANTREL_VIEW_SHOT("account-signin")
{
    AccountWorld world;
    SignInFlow flow(SignInFlow::Dependencies { world.store.get(), world.server.get(), &world.attempts, world.defaults,
        [&world](const QUrl &, std::function<void()>) { return world.browserOpens; }, {}, {} });
    OnboardingSignInWindow window(*world.store, flow, {});
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ShotContext::settle();
    shot.save(&window, QStringLiteral("account-signin-buttons"));
    flow.startAuthFlow(false);
    ShotContext::settle();
    shot.save(&window, QStringLiteral("account-signin-waiting"));
    flow.cancel();
    // No browser on this computer: the page says so and offers the link.
    world.browserOpens = false;
    flow.startAuthFlow(false);
    ShotContext::settle();
    shot.save(&window, QStringLiteral("account-signin-no-browser"));
    flow.cancel();
    world.signIn();
    ShotContext::settle();
    shot.save(&window, QStringLiteral("account-signin-signed-in"));
}

VANTREL_VIEW_SHOT("account-pane-signed-out")
{
    AccountWorld world;
    AppState state(true);
    VantrelConsumerSettingsView pane(world.paneDeps(&state));
    savePane(shot, pane, QStringLiteral("account-pane-signed-out"));
}

VANTREL_VIEW_SHOT("account-pane-signed-in")
{
    AccountWorld world;
    world.service.integrationFlags = QJsonObject { { QStringLiteral("telegramConnected"), true },
        { QStringLiteral("gmailConnected"), true }, { QStringLiteral("calendarConnected"), false },
        { QStringLiteral("outlookMailConnected"), false }, { QStringLiteral("outlookCalendarConnected"), true } };
    world.signIn();
    AppState state(true);
    VantrelConsumerSettingsView pane(world.paneDeps(&state));
    savePane(shot, pane, QStringLiteral("account-pane-signed-in"));
}

VANTREL_VIEW_SHOT("account-mic-picker")
{
    AppState state(true);
    ConsumerMicPicker picker(state, [] {
        return QList<ConsumerMicPicker::MicItem> { { QStringLiteral("usb-1"), QStringLiteral("USB Podcast Mic") },
            { QStringLiteral("builtin"), QStringLiteral("Built-in Audio Analog Stereo") } };
    });
    picker.setAutoFillBackground(true);
    QPalette palette = VantrelTheme::palette();
    palette.setColor(QPalette::Window, VantrelTheme::bgPrimary());
    picker.setPalette(palette);
    picker.resize(460, 48);
    picker.show();
    ShotContext::settle();
    picker.choose(QStringLiteral("usb-1"));
    ShotContext::settle();
    shot.save(&picker, QStringLiteral("account-mic-picker"));
}
