// The onboarding window's permissions page (over the real permission backends, and with a
// request under way), its first chat with the agent, and the command-line tool page in each of
// its states (no page order reaches it, so it is shown on its own over the backdrop).
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/OnboardingChatKickoff.h"
#include "Vantrel/Onboarding/OnboardingCommandLineTool.h"
#include "Vantrel/Onboarding/OnboardingPermissions.h"
#include "Vantrel/Onboarding/Widgets/GradientDotsView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingCommandLineToolPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWindow.h"
#include "Vantrel/Permissions/PermissionManager.h"
#include "Vantrel/Permissions/PermissionMonitor.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelChatUI/VantrelChatTransport.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelProtocol/Json.h"
#include "ViewShots.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace vantrel;
using namespace vantrel::chat;
using protocol::AnyCodable;
using viewshots::ShotContext;

namespace {

AnyCodable message(const char *role, const QString &text, qint64 timestamp)
{
    return AnyCodable(AnyCodable::Object { { QStringLiteral("role"), QString::fromLatin1(role) },
        { QStringLiteral("content"),
            AnyCodable::Array { AnyCodable(AnyCodable::Object {
                { QStringLiteral("type"), QStringLiteral("text") }, { QStringLiteral("text"), text } }) } },
        { QStringLiteral("timestamp"), timestamp } });
}

// The first chat a moment after the opening message: the agent has answered.
class FirstChatTransport : public VantrelChatTransport
{
public:
    QCoro::Task<VantrelChatHistoryPayload> requestHistory(QString sessionKey) override
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        VantrelChatHistoryPayload payload;
        payload.sessionKey = sessionKey;
        payload.messages = QList<AnyCodable> { message("user", OnboardingChatKickoff::openingMessage(), now - 60000),
            message("assistant",
                QStringLiteral("Hey there \u2014 I just came online. Before anything else, let\u2019s figure out who "
                               "I am.\n\n**First question:** what should I call you, and what would you like to "
                               "call me?"),
                now - 45000) };
        co_return payload;
    }
    QCoro::Task<VantrelChatSendResponse> sendMessage(
        QString, QString, QString, QString idempotencyKey, QList<VantrelChatAttachmentPayload>) override
    {
        co_return VantrelChatSendResponse { idempotencyKey, QStringLiteral("started") };
    }
    QCoro::Task<bool> requestHealth(int) override { co_return true; }
    std::unique_ptr<VantrelChatEventStream> events() override { return std::make_unique<VantrelChatEventStream>(); }
};

// A local-mode window over a fresh workspace whose wizard is done, so every page is reachable.
struct SetupWorld
{
    QTemporaryDir home;
    std::unique_ptr<PermissionManager> manager;
    std::unique_ptr<PermissionMonitor> monitor;
    std::shared_ptr<AsyncPromise<bool>> hold;
    std::unique_ptr<OnboardingWindow> window;

    // `realPermissions`: the page reads this machine's permission backends; else a few are
    // granted and a request never ends.
    explicit SetupWorld(bool realPermissions)
    {
        PermissionMonitor::Options options;
        if (realPermissions) {
            manager = std::make_unique<PermissionManager>(PermissionManager::Dependencies {
                PermissionBackends::live(), std::make_shared<UserDefaults>(), [](Capability) {} });
            options.read = [this](QList<Capability> capabilities) { return manager->status(std::move(capabilities)); };
        } else {
            options.read = [](QList<Capability>) -> QCoro::Task<PermissionStatusMap> {
                co_return PermissionStatusMap { { Capability::notifications, true },
                    { Capability::screenRecording, true }, { Capability::microphone, true } };
            };
        }
        options.now = [] { return qint64(0); };
        options.poll = false;
        monitor = std::make_unique<PermissionMonitor>(options);

        OnboardingWindow::Dependencies d;
        d.flow.connectionMode = [] { return ConnectionMode::local; };
        d.flow.isSignedIn = [] { return true; };
        d.flow.wizard.request = [](QString, AnyCodable::Object) -> QCoro::Task<QByteArray> {
            co_return QByteArray(R"({"sessionId":"s","done":true})");
        };
        d.flow.wizard.activateLocalGateway = [] {};
        d.flow.wizard.waitForGatewayReady = [](double) -> QCoro::Task<bool> { co_return true; };
        d.flow.wizard.loadConfig = [] { return AnyCodable::Object {}; };
        d.workspace.loadConfig = []() -> QCoro::Task<AnyCodable::Object> { co_return AnyCodable::Object {}; };
        d.workspace.saveConfig = [](AnyCodable::Object) -> QCoro::Task<void> { co_return; };
        d.workspace.defaultFolder = [this] { return home.filePath(QStringLiteral("workspace")); };
        d.workspace.connectionMode = [] { return ConnectionMode::local; };
        d.permissions.monitor = monitor.get();
        d.permissions.ensure = [this](QList<Capability> capabilities, bool) -> QCoro::Task<PermissionStatusMap> {
            if (manager) {
                QCoro::Task<PermissionStatusMap> asking = manager->ensure(std::move(capabilities), false);
                const PermissionStatusMap granted = co_await std::move(asking);
                co_return granted;
            }
            const auto gate = hold = AsyncPromise<bool>::create();
            co_await gate->wait();
            co_return PermissionStatusMap {};
        };
        d.refreshPermissions = [this]() -> QCoro::Task<void> { return monitor->checkStatus(true); };
        d.chatTransport = std::make_shared<FirstChatTransport>();
        d.chatReducesMotion = true;
        window = std::make_unique<OnboardingWindow>(std::move(d));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
    }

    void showPage(int page)
    {
        window->show();
        ShotContext::waitFor([&] { return window->flow().activeOrder().contains(page); }, 3000);
        ShotContext::settle();
        window->flow().selectPosition(int(window->flow().activeOrder().indexOf(page)));
        ShotContext::settle();
    }
};

// The command-line tool page alone, over the backdrop, at the size the window gives a page.
struct CommandLineToolHost
{
    std::shared_ptr<AsyncPromise<bool>> hold = AsyncPromise<bool>::create();
    std::optional<QString> location;
    QString finalStatus;
    std::unique_ptr<OnboardingCommandLineTool> tool;
    std::unique_ptr<QWidget> host;

    CommandLineToolHost()
    {
        OnboardingCommandLineTool::Dependencies deps;
        deps.installedLocation = [this] { return location; };
        deps.install = [this](std::function<void(QString)> handler) -> QCoro::Task<void> {
            handler(QStringLiteral("Installing vantrel CLI") + QChar(0x2026));
            const auto gate = hold;
            co_await gate->wait();
            handler(finalStatus);
        };
        deps.appVersion = [] { return std::optional<QString>(QStringLiteral("2026.12.1")); };
        deps.copyText = [](const QString &) {};
        tool = std::make_unique<OnboardingCommandLineTool>(deps);
        host = std::make_unique<QWidget>();
        host->setPalette(VantrelTheme::palette());
        host->setFixedSize(OnboardingChrome::pageWidth, OnboardingChrome::contentHeight);
        auto *backdrop = new GradientDotsView(host.get(), [] { return 4.0; });
        backdrop->setGeometry(host->rect());
        auto *column = new QVBoxLayout(host.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(OnboardingChrome::pageFrame(new OnboardingCommandLineToolPage(*tool)));
    }
};

} // namespace

VANTREL_VIEW_SHOT("onboarding-permissions")
{
    {
        SetupWorld world(true);
        world.showPage(OnboardingPage::permissions);
        ShotContext::waitFor([&] { return world.monitor->status().size() == 8; }, 5000);
        ShotContext::settle();
        shot.save(world.window.get(), QStringLiteral("onboarding-permissions"));
    }
    SetupWorld world(false);
    world.showPage(OnboardingPage::permissions);
    auto request = world.window->permissions().request(Capability::camera);
    Q_UNUSED(request);
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-permissions-requesting"));
    world.hold->resolve(true);
    ShotContext::settle();
}

VANTREL_VIEW_SHOT("onboarding-chat")
{
    SetupWorld world(false);
    world.showPage(OnboardingPage::chat);
    ShotContext::settle();
    shot.save(world.window.get(), QStringLiteral("onboarding-chat"));
}

VANTREL_VIEW_SHOT("onboarding-cli")
{
    {
        CommandLineToolHost host;
        host.tool->refreshStatus();
        shot.save(host.host.get(), QStringLiteral("onboarding-cli-not-installed"));
        auto install = host.tool->install();
        Q_UNUSED(install);
        ShotContext::settle();
        shot.save(host.host.get(), QStringLiteral("onboarding-cli-installing"));
        host.location = QDir::homePath() + QStringLiteral("/.vantrel/bin/vantrel");
        host.finalStatus = QStringLiteral("Installed vantrel 2026.12.1.");
        host.hold->resolve(true);
        ShotContext::waitFor([&] { return !host.tool->isInstalling(); }, 2000);
        host.tool->copyToPasteboard(host.tool->devLinkCommand());
        ShotContext::settle();
        shot.save(host.host.get(), QStringLiteral("onboarding-cli-installed"));
    }
    CommandLineToolHost host;
    host.finalStatus = QStringLiteral("Install failed: curl: (6) Could not resolve host: vantrel.ai");
    auto install = host.tool->install();
    Q_UNUSED(install);
    host.hold->resolve(true);
    ShotContext::waitFor([&] { return !host.tool->isInstalling(); }, 2000);
    ShotContext::settle();
    shot.save(host.host.get(), QStringLiteral("onboarding-cli-failed"));
}
