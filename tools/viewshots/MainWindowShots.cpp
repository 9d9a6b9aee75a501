// The main window: the conversation with its toolbar over the development gateway's demo
// conversation (served in memory), a tab that shows its placeholder, and the onboarding
// placeholder window. The window is dark whatever the desktop palette.
#include "DevGateway.h"
#include "DevGatewayChatHandlers.h"
#include "DevGatewayHandlers.h"
#include "DevGatewayMenuHandlers.h"
#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/Widgets/OnboardingPlaceholderWindow.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainView.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainWindowController.h"
#include "VantrelChatUI/VantrelChatViewModel.h"
#include "VantrelProtocol/RecordCoding.h"
#include "ViewShots.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace vantrel;
using namespace vantrel::chat;
using protocol::AnyCodable;

namespace {

const QString mainKey = QStringLiteral("agent:main:main");

// The development gateway's handlers without the network.
class InMemoryGatewayTransport : public VantrelChatTransport
{
public:
    InMemoryGatewayTransport()
    {
        devgateway::menu::seedSessions(state);
        devgateway::chatdemo::seedChatDemo(state);
    }

    AnyCodable call(const char *method, AnyCodable::Object params)
    {
        const auto reply = devgateway::devGatewayHandlers().at(QString::fromLatin1(method))(state, AnyCodable(params));
        if (const auto *value = std::get_if<AnyCodable>(&reply))
            return *value;
        return AnyCodable();
    }

    QCoro::Task<VantrelChatHistoryPayload> requestHistory(QString sessionKey) override
    {
        auto payload = protocol::decode<VantrelChatHistoryPayload>(
            call("chat.history", { { QStringLiteral("sessionKey"), sessionKey } }));
        co_return payload.value_or(VantrelChatHistoryPayload { sessionKey, {}, {}, {} });
    }
    QCoro::Task<VantrelChatSessionsListResponse> listSessions(std::optional<int>) override
    {
        auto list = protocol::decode<VantrelChatSessionsListResponse>(call("sessions.list", {}));
        co_return list.value_or(VantrelChatSessionsListResponse {});
    }
    QCoro::Task<QList<VantrelChatModelChoice>> listModels() override { co_return QList<VantrelChatModelChoice> {}; }
    QCoro::Task<VantrelChatSendResponse> sendMessage(
        QString, QString, QString, QString, QList<VantrelChatAttachmentPayload>) override
    {
        co_return VantrelChatSendResponse { QStringLiteral("run-showcase"), QStringLiteral("started") };
    }
    QCoro::Task<bool> requestHealth(int) override { co_return true; }
    std::unique_ptr<VantrelChatEventStream> events() override { return std::make_unique<VantrelChatEventStream>(); }

    devgateway::DevGatewayState state;
};

struct MainWindowShowcase
{
    MainWindowShowcase()
    {
        VantrelMainViewModel::Dependencies deps;
        deps.transport = std::make_shared<InMemoryGatewayTransport>();
        model = std::make_unique<VantrelMainViewModel>(std::move(deps));
        window = std::make_unique<VantrelMainWindow>();
        view = new VantrelMainView(*model, window.get());
        window->setCentralWidget(view);
        window->resize(1100, 720);
    }

    std::unique_ptr<VantrelMainViewModel> model;
    std::unique_ptr<VantrelMainWindow> window;
    VantrelMainView *view = nullptr;
};

} // namespace

VANTREL_VIEW_SHOT("main-window-conversation")
{
    MainWindowShowcase showcase;
    showcase.model->switchToSession(mainKey);
    showcase.window->show();
    viewshots::ShotContext::waitFor(
        [&] {
            const VantrelChatViewModel &chat = showcase.model->chatViewModel();
            return chat.hasBootstrapped() && !chat.isLoading() && !chat.messages().isEmpty() && chat.healthOK();
        },
        3000);
    viewshots::ShotContext::settle(300);
    shot.save(showcase.window.get(), QStringLiteral("main-window-conversation"));
}

VANTREL_VIEW_SHOT("main-window-tasks-tab")
{
    MainWindowShowcase showcase;
    showcase.model->setSelectedTab(VantrelTab::tasks);
    showcase.window->show();
    viewshots::ShotContext::settle(200);
    shot.save(showcase.window.get(), QStringLiteral("main-window-tasks-tab"));
}

VANTREL_VIEW_SHOT("onboarding-placeholder")
{
    OnboardingPlaceholderWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    shot.save(&window, QStringLiteral("onboarding-placeholder"));
}
