// The onboarding's closing pages against the development account service: the connect-tools
// page (checking, mixed connected), the ready page with the Telegram block in each state
// (button, requesting, error, QR code, expired, connected), the ready page signed out and the
// sign-in page its Finish leads to, and the voice input page, which no page order reaches (shown
// in its frame on its own).
#include "DevAccountService.h"
#include "Vantrel/Account/AuthCallbackServer.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Account/SignInAttempts.h"
#include "Vantrel/Account/SignInFlow.h"
#include "Vantrel/AccountSettings/Widgets/SignInPage.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/OnboardingConnectedServices.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingVoiceInputPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWindow.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "ViewShots.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace vantrel;
using viewshots::ShotContext;

namespace {

struct ClosingWorld
{
    QTemporaryDir home;
    devgateway::DevAccountService service;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::unique_ptr<AuthStore> store;
    SignInAttempts attempts;
    std::unique_ptr<AuthCallbackServer> server;
    std::unique_ptr<SignInFlow> signInFlow;
    AppState state { true };
    std::unique_ptr<OnboardingWindow> window;

    explicit ClosingWorld(int pollAttempts = 200)
    {
        KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
        service.listen();
        for (const QString &key :
            { AccountEndpoints::serviceUrlKey, AccountEndpoints::siteUrlKey, AccountEndpoints::secureTokenUrlKey })
            defaults->setString(key, service.baseUrl());
        defaults->setString(AccountEndpoints::secureTokenApiKeyKey, service.apiKey);
        store = std::make_unique<AuthStore>(defaults);
        const auto session = service.issueSession();
        auto signIn = store->signIn(session.idToken, service.email, service.uid, session.refreshToken);
        ShotContext::waitFor([this] { return store->isSignedIn(); }, 3000);
        service.integrationFlags = QJsonObject { { QStringLiteral("gmailConnected"), true },
            { QStringLiteral("calendarConnected"), true }, { QStringLiteral("outlookMailConnected"), false },
            { QStringLiteral("outlookCalendarConnected"), false } };

        server = std::make_unique<AuthCallbackServer>(attempts);
        signInFlow = std::make_unique<SignInFlow>(SignInFlow::Dependencies { store.get(), server.get(), &attempts,
            defaults, [](const QUrl &, std::function<void()>) { return true; }, {}, {} });
        OnboardingWindow::Dependencies d;
        d.flow.connectionMode = [] { return ConnectionMode::remote; };
        AuthStore *signedIn = store.get();
        d.flow.isSignedIn = [signedIn] { return signedIn->isSignedIn(); };
        d.signInPage = [this] { return new SignInPage(*store, *signInFlow); };
        d.workspace.loadConfig
            = []() -> QCoro::Task<protocol::AnyCodable::Object> { co_return protocol::AnyCodable::Object {}; };
        d.workspace.saveConfig = [](protocol::AnyCodable::Object) -> QCoro::Task<void> { co_return; };
        d.workspace.defaultFolder = [this] { return home.filePath(QStringLiteral("workspace")); };
        d.workspace.connectionMode = [] { return ConnectionMode::remote; };
        AuthStore *auth = store.get();
        d.services.freshToken = [auth] { return auth->freshToken(); };
        std::shared_ptr<UserDefaults> shared = defaults;
        d.services.endpoints = [shared] { return AccountEndpoints::current(*shared); };
        d.services.openUrl = [](const QUrl &) { return true; };
        d.services.pollInterval = std::chrono::milliseconds(40);
        d.services.pollAttempts = pollAttempts;
        d.auth = auth;
        d.appState = &state;
        window = std::make_unique<OnboardingWindow>(std::move(d));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        QObject::connect(
            auth, &AuthStore::isSignedInChanged, window.get(), [this] { window->flow().authStateDidChange(); });
    }

    OnboardingConnectedServices &services() { return window->services(); }
    void showPage(int page)
    {
        window->show();
        ShotContext::settle();
        window->flow().selectPosition(int(window->flow().activeOrder().indexOf(page)));
        ShotContext::settle();
    }
};

} // namespace

VANTREL_VIEW_SHOT("onboarding-connect-tools")
{
    {
        // Replies held: the page is still checking.
        ClosingWorld world;
        world.service.holdReplies = true;
        world.showPage(OnboardingPage::connectTools);
        shot.save(world.window.get(), QStringLiteral("onboarding-connect-tools-checking"));
        world.service.releaseReplies();
        ShotContext::settle();
    }
    ClosingWorld world;
    world.showPage(OnboardingPage::connectTools);
    ShotContext::waitFor([&] { return !world.services().integrationsLoading(); }, 3000);
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-connect-tools-mixed"));
}

VANTREL_VIEW_SHOT("onboarding-ready")
{
    ClosingWorld world(25);
    world.showPage(OnboardingPage::ready);
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-ready-button"));

    world.service.holdReplies = true;
    auto requesting = world.services().startTelegramPairing();
    ShotContext::waitFor([&] { return world.service.heldReplies() == 1; }, 3000);
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-ready-requesting"));
    world.service.telegramPairFailures = 0;
    world.service.releaseReplies();
    ShotContext::waitFor([&] { return world.services().telegramPairingLink().has_value(); }, 3000);
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-ready-qr"));

    // Every attempt of the poll used: the link expired.
    ShotContext::waitFor([&] { return !world.services().isPolling(); }, 5000);
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-ready-expired"));

    world.service.telegramPairFailures = 1;
    auto failing = world.services().startTelegramPairing();
    ShotContext::waitFor([&] { return !world.services().telegramPairingLoading(); }, 3000);
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-ready-error"));

    world.service.telegramPaired = true;
    auto check = world.services().checkTelegramStatus();
    ShotContext::waitFor([&] { return world.services().telegramConnected(); }, 3000);
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-ready-connected"));
}

// The session ended on the way: "All set" says so and offers the sign-in page, where Finish
// leads with a note.
VANTREL_VIEW_SHOT("onboarding-ready-signed-out")
{
    ClosingWorld world;
    world.showPage(OnboardingPage::ready);
    auto signOut = world.store->signOut();
    ShotContext::waitFor([&] { return !world.store->isSignedIn(); }, 3000);
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-ready-signed-out"));
    world.window->view()->nextButton()->click();
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-finish-signed-out"));
}

VANTREL_VIEW_SHOT("onboarding-voice-input")
{
    AppState state(true);
    state.setPlinderEnabled(true);
    state.setVoiceWakeMicID(QStringLiteral("usb-1"));
    QWidget window;
    window.setPalette(VantrelTheme::palette());
    QPalette background = window.palette();
    background.setColor(QPalette::Window, VantrelTheme::bgPrimary());
    window.setPalette(background);
    window.setAutoFillBackground(true);
    window.setFixedSize(OnboardingChrome::pageWidth, OnboardingChrome::contentHeight);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(OnboardingChrome::pageFrame(new OnboardingVoiceInputPage(state, [] {
        return QList<AudioInputDevice> { { QStringLiteral("usb-1"), QStringLiteral("USB Microphone") },
            { QStringLiteral("builtin"), QStringLiteral("Built-in Audio Analog Stereo") } };
    })));
    shot.save(&window, QStringLiteral("onboarding-voice-input"));
}
