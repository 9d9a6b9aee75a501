// The chat view in its states: a conversation with every kind of row while a reply streams
// with a running tool, the empty state, the error card and banner, the composer with
// attachments and its menus, the HTML artifact card in both modes, the sessions sheet, the
// onboarding style and the drop overlay. The data is the development gateway's demo
// conversation, served in memory; "chat-live" opens the view against a running development
// gateway instead.
#include "DevGateway.h"
#include "DevGatewayChatHandlers.h"
#include "DevGatewayConnection.h"
#include "DevGatewayHandlers.h"
#include "DevGatewayMenuHandlers.h"
#include "ShowcaseChat.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/Chat/Widgets/ChatComposer.h"
#include "Vantrel/Chat/Widgets/ChatMessageRow.h"
#include "Vantrel/Chat/Widgets/ChatSessionsSheet.h"
#include "Vantrel/Chat/Widgets/HTMLArtifactCard.h"
#include "Vantrel/Chat/Widgets/VantrelChatView.h"
#include "Vantrel/Chat/Widgets/WebPreview/ChatHtmlWebPreview.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "VantrelChatUI/VantrelChatViewModel.h"
#include "VantrelProtocol/RecordCoding.h"
#include "ViewShots.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QEnterEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <unistd.h>

using namespace vantrel;
using namespace vantrel::chat;
using protocol::AnyCodable;

namespace {

// The preview's web engine must be told before the application object exists; run as root
// (containers), Chromium's sandbox cannot start.
const bool engineEnvironment = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    return true;
}();

const QString mainKey = QStringLiteral("agent:main:main");

// The development gateway's handlers without the network: the chat view's data, in memory.
class ShowcaseTransport : public viewshots::InMemoryChatTransport
{
public:
    QCoro::Task<QList<VantrelChatModelChoice>> listModels() override
    {
        QList<VantrelChatModelChoice> choices;
        const AnyCodable models = call("models.list", {});
        if (const AnyCodable *list = models.find(QStringLiteral("models")); list && list->isArray()) {
            for (const AnyCodable &model : list->asArray()) {
                VantrelChatModelChoice choice;
                choice.modelID = model.find(QStringLiteral("id"))->asString();
                choice.name = model.find(QStringLiteral("name"))->asString();
                choice.provider = model.find(QStringLiteral("provider"))->asString();
                choices.append(choice);
            }
        }
        co_return choices;
    }
    QCoro::Task<VantrelChatSendResponse> sendMessage(
        QString, QString, QString, QString, QList<VantrelChatAttachmentPayload>) override
    {
        if (failSends)
            throw VantrelChatTransportError(QStringLiteral("The agent is not connected; try again."));
        co_return VantrelChatSendResponse { QStringLiteral("run-showcase"), QStringLiteral("started") };
    }
    std::unique_ptr<VantrelChatEventStream> events() override
    {
        auto created = std::make_unique<VantrelChatEventStream>();
        stream = created.get();
        return created;
    }

    void pushToolStart(const QString &id, const QString &name, AnyCodable::Object args)
    {
        VantrelAgentEventPayload payload;
        payload.runId = QStringLiteral("run-showcase");
        payload.stream = QStringLiteral("tool");
        payload.ts = QDateTime::currentMSecsSinceEpoch();
        payload.data = { { QStringLiteral("phase"), QStringLiteral("start") }, { QStringLiteral("name"), name },
            { QStringLiteral("toolCallId"), id }, { QStringLiteral("args"), args } };
        if (stream)
            stream->push(VantrelChatTransportEvent { payload });
    }
    void pushDelta(const QString &text)
    {
        VantrelChatEventPayload payload;
        payload.runId = QStringLiteral("run-showcase");
        payload.sessionKey = mainKey;
        payload.state = QStringLiteral("delta");
        payload.message = AnyCodable(AnyCodable::Object { { QStringLiteral("role"), QStringLiteral("assistant") },
            { QStringLiteral("content"),
                AnyCodable::Array { AnyCodable(AnyCodable::Object {
                    { QStringLiteral("type"), QStringLiteral("text") }, { QStringLiteral("text"), text } }) } } });
        if (stream)
            stream->push(VantrelChatTransportEvent { payload });
    }

    QPointer<VantrelChatEventStream> stream;
    bool failSends = false;
};

struct ChatFixture
{
    explicit ChatFixture(VantrelChatViewOptions options = {}, bool emptyHistory = false, QSize size = { 760, 920 })
        : transport(std::make_shared<ShowcaseTransport>())
    {
        if (emptyHistory)
            transport->state.chatHistories.clear();
        model = std::make_unique<VantrelChatViewModel>(mainKey, transport);
        options.reduceMotion = true;
        view = std::make_unique<VantrelChatView>(*model, std::move(options));
        view->resize(size);
        view->show();
        viewshots::ShotContext::waitFor([this] { return model->hasBootstrapped() && !model->isLoading(); }, 3000);
        viewshots::ShotContext::waitFor([this] { return !model->modelChoices().isEmpty(); }, 2000);
        viewshots::ShotContext::settle();
    }

    // Sends a message and lets the reply start: a running tool and the first words.
    void startStreamingReply()
    {
        model->setInput(QStringLiteral("What's the weather on the Säntis this weekend?"));
        model->send();
        viewshots::ShotContext::waitFor([this] { return model->pendingRunCount() > 0 && !model->isSending(); }, 3000);
        transport->pushToolStart(QStringLiteral("call-weather"), QStringLiteral("web_search"),
            { { QStringLiteral("query"), QStringLiteral("Säntis weather forecast weekend") } });
        transport->pushDelta(QStringLiteral("<think>Look up the mountain forecast first.</think>Checking the "
                                            "forecast for the **Säntis** (2,502 m): Saturday looks clear in the "
                                            "morning, with clouds building"));
        viewshots::ShotContext::settle();
    }

    void hoverLastAssistantRow()
    {
        const auto rows = view->rows();
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if ((*it)->actionButtons()) {
                QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
                QApplication::sendEvent(*it, &enter);
                break;
            }
        }
    }

    std::shared_ptr<ShowcaseTransport> transport;
    std::unique_ptr<VantrelChatViewModel> model;
    std::unique_ptr<VantrelChatView> view;
};

VantrelChatViewOptions traced()
{
    VantrelChatViewOptions options;
    options.environment.makeHtmlPreview = ChatHtmlWebPreview::factory();
    options.showsAssistantTrace = true;
    options.onMicTap = [] {};
    return options;
}

QByteArray samplePng()
{
    return viewshots::gradientPng({ 120, 90 }, QColor(240, 120, 80), QColor(80, 90, 200));
}

} // namespace

VANTREL_VIEW_SHOT("chat-view")
{
    ChatFixture fixture(traced());
    fixture.view->buildAllRows();
    fixture.hoverLastAssistantRow();
    shot.save(fixture.view.get(), QStringLiteral("chat-view"));
    // The top of the conversation: the image attachment, thinking, the tool call and its result.
    fixture.view->scrollArea()->verticalScrollBar()->setValue(0);
    shot.save(fixture.view.get(), QStringLiteral("chat-view-top"));
}

VANTREL_VIEW_SHOT("chat-streaming")
{
    ChatFixture fixture(traced());
    fixture.startStreamingReply();
    shot.save(fixture.view.get(), QStringLiteral("chat-streaming"));
}

VANTREL_VIEW_SHOT("chat-empty")
{
    ChatFixture fixture(traced(), true, { 640, 560 });
    shot.save(fixture.view.get(), QStringLiteral("chat-empty"));
}

VANTREL_VIEW_SHOT("chat-errors")
{
    {
        ChatFixture fixture(traced(), true, { 640, 560 });
        fixture.model->setErrorText(QStringLiteral("Timed out waiting for a reply; try again or refresh."));
        shot.save(fixture.view.get(), QStringLiteral("chat-error-card"));
    }
    ChatFixture fixture(traced(), false, { 640, 560 });
    fixture.transport->failSends = true;
    fixture.model->setInput(QStringLiteral("/fail this one"));
    fixture.model->send();
    viewshots::ShotContext::waitFor([&] { return fixture.model->errorText().has_value(); }, 3000);
    shot.save(fixture.view.get(), QStringLiteral("chat-error-banner"));
}

VANTREL_VIEW_SHOT("chat-composer")
{
    ChatFixture fixture(traced(), false, { 640, 420 });
    fixture.model->setInput(QStringLiteral("Can you compare these two?"));
    fixture.model->addImageAttachment(samplePng(), QStringLiteral("chart-before.png"), QStringLiteral("image/png"));
    fixture.model->addImageAttachment(QByteArray(2048, 'x'), QStringLiteral("Quarterly results 2026 final version.pdf"),
        QStringLiteral("application/pdf"));
    viewshots::ShotContext::waitFor([&] { return fixture.model->attachments().size() == 2; }, 2000);
    shot.save(fixture.view.get(), QStringLiteral("chat-composer"));
    // The menus, opened beside the composer.
    QMenu *models = fixture.view->composer()->modelMenu();
    models->popup(fixture.view->mapToGlobal(QPoint(300, 200)));
    shot.save(models, QStringLiteral("chat-model-menu"));
    models->hide();
    QMenu *plus = fixture.view->composer()->attachmentMenu();
    plus->popup(fixture.view->mapToGlobal(QPoint(40, 200)));
    shot.save(plus, QStringLiteral("chat-attachment-menu"));
    plus->hide();
}

VANTREL_VIEW_SHOT("chat-artifact")
{
    ChatViewEnvironment environment;
    environment.makeHtmlPreview = ChatHtmlWebPreview::factory();
    const QString html = QStringLiteral("<html><head><title>Säntis hike</title></head><body><h1>Säntis</h1>"
                                        "<div>Distance: 14 km</div><div>Ascent: 1,650 m</div></body></html>");
    QWidget holder;
    holder.resize(600, 900);
    auto *preview = new HTMLArtifactCard(QStringLiteral("Säntis hike"), html, &environment, &holder);
    preview->setGeometry(20, 20, 560, 420);
    auto *code = new HTMLArtifactCard(QStringLiteral("Säntis hike"), html, &environment, &holder);
    code->setMode(HTMLArtifactCard::ViewMode::code);
    code->setGeometry(20, 460, 560, 420);
    QPalette background = holder.palette();
    background.setColor(QPalette::Window, QColor(9, 9, 11));
    holder.setPalette(background);
    holder.setAutoFillBackground(true);
    shot.saveFromScreen(&holder, QStringLiteral("chat-artifact"));
}

// The main chat's artifact card as the screen shows it (the page is drawn by the web engine).
VANTREL_VIEW_SHOT("chat-artifact-screen")
{
    ChatFixture fixture(traced(), false, { 760, 920 });
    for (HTMLArtifactCard *card : fixture.view->findChildren<HTMLArtifactCard *>()) {
        if (auto *scroll = fixture.view->findChild<QScrollArea *>())
            scroll->ensureWidgetVisible(card, 0, 40);
        break;
    }
    shot.saveFromScreen(fixture.view.get(), QStringLiteral("chat-artifact-screen"));
}

VANTREL_VIEW_SHOT("chat-sessions")
{
    ChatFixture fixture(traced(), false, { 640, 560 });
    ChatSessionsSheet sheet(*fixture.model);
    sheet.show();
    viewshots::ShotContext::waitFor([&] { return !fixture.model->sessions().isEmpty(); }, 2000);
    shot.save(&sheet, QStringLiteral("chat-sessions"));
}

VANTREL_VIEW_SHOT("chat-onboarding")
{
    VantrelChatViewOptions options;
    options.style = ChatViewStyle::onboarding;
    ChatFixture fixture(std::move(options), false, { 560, 640 });
    // As the onboarding window hosts it: on that window's dark palette.
    fixture.view->setPalette(VantrelTheme::palette());
    fixture.view->setAutoFillBackground(true);
    shot.save(fixture.view.get(), QStringLiteral("chat-onboarding"));
}

VANTREL_VIEW_SHOT("chat-drop")
{
    ChatFixture fixture(traced(), false, { 640, 560 });
    fixture.view->dropOverlay()->show();
    fixture.view->dropOverlay()->setGeometry(fixture.view->rect());
    fixture.view->dropOverlay()->raise();
    shot.save(fixture.view.get(), QStringLiteral("chat-drop"));
}

namespace {

} // namespace

// The view live against the development gateway: the demo conversation, then a message sent
// for real and captured while its reply streams. With VANTREL_CHAT_LIVE=1 the window stays
// open for trying the chat by hand until it is closed.
VANTREL_VIEW_SHOT("chat-live")
{
    const QString token = QStringLiteral("viewshots");
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, token, QString()));
    if (!gateway)
        return;
    devgateway::menu::seedSessions(gateway->state());
    devgateway::chatdemo::seedChatDemo(gateway->state());
    gateway->state().chatStreamStepMs = 400;
    auto connection = viewshots::devGatewayConnection(gateway->url(), token);
    VantrelChatViewModel model(mainKey, std::make_shared<MacGatewayChatTransport>(*connection));
    VantrelChatViewOptions options = traced();
    options.reduceMotion = true;
    VantrelChatView view(model, std::move(options));
    view.resize(760, 920);
    view.show();
    viewshots::ShotContext::waitFor([&] { return model.hasBootstrapped() && !model.isLoading(); }, 5000);
    model.setInput(QStringLiteral("Plan tomorrow's hike"));
    model.send();
    viewshots::ShotContext::waitFor([&] { return model.streamingAssistantText().has_value(); }, 5000);
    shot.save(&view, QStringLiteral("chat-live"));
    if (qEnvironmentVariableIntValue("VANTREL_CHAT_LIVE") == 1 && !shot.dark()) {
        viewshots::ShotContext::waitFor([&] { return !view.isVisible(); }, 24 * 3600 * 1000);
    }
}
