// The chat panel under the tray icon in its states: the greeting, a conversation with code
// blocks and the hover bar of a reply, an error reply with its Retry, a message being edited,
// the typing dots, attachments in the strip and the model menu. The conversation is served in
// memory by a small transport (or by the development gateway's handlers, for its demo
// conversation); the panel window is shot as it shows.
#include "ShowcaseChat.h"
#include "Vantrel/ChatPanel/WebChatHostWindowController.h"
#include "Vantrel/ChatPanel/Widgets/WebChatPanel.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelChatUI/VantrelChatViewModel.h"
#include "ViewShots.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QDateTime>
#include <QEnterEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

using namespace vantrel;
using namespace vantrel::chat;
using protocol::AnyCodable;

namespace {

AnyCodable entry(const QString &role, const QString &text, qint64 ts)
{
    return AnyCodable(AnyCodable::Object { { QStringLiteral("role"), AnyCodable(role) },
        { QStringLiteral("timestamp"), AnyCodable(ts) },
        { QStringLiteral("content"),
            AnyCodable(AnyCodable::Array {
                AnyCodable(AnyCodable::Object { { QStringLiteral("type"), AnyCodable(QStringLiteral("text")) },
                    { QStringLiteral("text"), AnyCodable(text) } }) }) } });
}

// The panel's conversation, in memory; sends start a run that never ends (the typing dots).
class PanelShowcaseTransport : public VantrelChatTransport
{
public:
    QList<AnyCodable> history;

    QCoro::Task<VantrelChatHistoryPayload> requestHistory(QString sessionKey) override
    {
        VantrelChatHistoryPayload payload;
        payload.sessionKey = sessionKey;
        payload.messages = history;
        co_return payload;
    }
    QCoro::Task<QList<VantrelChatModelChoice>> listModels() override
    {
        co_return QList<VantrelChatModelChoice> {
            { QStringLiteral("vantrel-6"), QStringLiteral("Vantrel 6.0"), QStringLiteral("vantrel"), {} },
            { QStringLiteral("vantrel-6-mini"), QStringLiteral("Vantrel 6.0 Mini"), QStringLiteral("vantrel"), {} },
            { QStringLiteral("vantrel-5"), QStringLiteral("Vantrel 5.5"), QStringLiteral("vantrel"), {} },
        };
    }
    QCoro::Task<VantrelChatSendResponse> sendMessage(
        QString, QString, QString, QString, QList<VantrelChatAttachmentPayload>) override
    {
        co_return VantrelChatSendResponse { QStringLiteral("run-panel"), QStringLiteral("started") };
    }
    QCoro::Task<bool> requestHealth(int) override { co_return true; }
    std::unique_ptr<VantrelChatEventStream> events() override { return std::make_unique<VantrelChatEventStream>(); }
};

// The development gateway's handlers in memory; sends start a run that never ends.
class GatewayPanelTransport : public viewshots::InMemoryChatTransport
{
public:
    QCoro::Task<VantrelChatSendResponse> sendMessage(
        QString, QString, QString, QString, QList<VantrelChatAttachmentPayload>) override
    {
        co_return VantrelChatSendResponse { QStringLiteral("run-panel"), QStringLiteral("started") };
    }
};

const qint64 at = 1797282300000; // a December evening

QList<AnyCodable> conversation()
{
    return {
        entry(QStringLiteral("user"), QStringLiteral("How do I list the largest files in a folder?"), at),
        entry(QStringLiteral("assistant"),
            QStringLiteral(
                "## Largest files\nUse `du` with `sort` — the **biggest** come last:\n```sh\ndu -ah . | sort -h "
                "| tail -n 10\n```\nSee [the coreutils manual](https://www.gnu.org/software/coreutils/) "
                "for *more* options."),
            at + 60000),
        entry(QStringLiteral("user"), QStringLiteral("And only files bigger than 100 MB?"), at + 120000),
        entry(QStringLiteral("assistant"),
            QStringLiteral("Add `find` in front:\n```\nfind . -type f -size +100M -exec ls -lh {} +\n```"),
            at + 180000),
    };
}

QList<AnyCodable> firstTwo()
{
    return conversation().mid(0, 2);
}

struct PanelFixture
{
    explicit PanelFixture(QList<AnyCodable> history)
        : PanelFixture(std::make_shared<PanelShowcaseTransport>(), std::move(history))
    {
    }
    PanelFixture(std::shared_ptr<PanelShowcaseTransport> showcase, QList<AnyCodable> history,
        std::shared_ptr<VantrelChatTransport> other = nullptr)
        : transport(std::move(showcase))
    {
        if (transport)
            transport->history = std::move(history);
        WebChatHostWindowController::Dependencies deps;
        deps.defaults = std::make_shared<UserDefaults>();
        deps.makeWindow = WebChatPanel::factory([] {
            WebChatPanel::Options options;
            options.animate = false;
            options.environment.playSendSound = [] {};
            options.environment.typingStepMs = 400;
            return options;
        });
        controller = std::make_unique<WebChatHostWindowController>(QStringLiteral("main"),
            transport ? std::shared_ptr<VantrelChatTransport>(transport) : std::move(other), std::move(deps));
        panel = dynamic_cast<WebChatPanel *>(controller->window());
        QCursor::setPos(0, 0); // no row under the pointer unless a shot hovers one
        controller->presentAnchored();
        viewshots::ShotContext::waitFor([this] { return controller->viewModel()->hasBootstrapped(); }, 3000);
        viewshots::ShotContext::waitFor([this] { return !controller->viewModel()->modelChoices().isEmpty(); }, 2000);
        panel->chatView()->syncNow();
        viewshots::ShotContext::settle();
    }

    PanelMessageBubble *lastReply() const
    {
        const auto rows = panel->chatView()->bubbles();
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (!(*it)->isUser())
                return *it;
        }
        return nullptr;
    }

    std::shared_ptr<PanelShowcaseTransport> transport;
    std::unique_ptr<WebChatHostWindowController> controller;
    WebChatPanel *panel = nullptr;
};

} // namespace

VANTREL_VIEW_SHOT("chat-panel")
{
    PanelFixture fixture(conversation());
    if (PanelMessageBubble *reply = fixture.lastReply())
        fixture.panel->chatView()->setHoveredMessage(reply->message().id);
    viewshots::ShotContext::settle();
    shot.save(fixture.panel, QStringLiteral("chat-panel"));
}

// A long last reply with its thinking: the list ends at the reply's last line, and the thinking
// stays hidden as in the main chat.
VANTREL_VIEW_SHOT("chat-panel-long-reply")
{
    QList<AnyCodable> history = conversation();
    history << entry(QStringLiteral("user"), QStringLiteral("Can you explain each part of that command?"), at + 240000);
    history << entry(QStringLiteral("assistant"),
        QStringLiteral("<think>The user wants each flag explained; keep it short.</think>"
                       "Sure. `find .` walks the current folder and everything below it. `-type f` keeps regular "
                       "files only, so folders and links are skipped. `-size +100M` keeps files larger than 100 "
                       "mebibytes. `-exec ls -lh {} +` hands the matches to `ls` in batches, which prints their "
                       "sizes in a readable form.\n\nThe last line of this reply must be visible above the "
                       "composer."),
        at + 300000);
    PanelFixture fixture(history);
    viewshots::ShotContext::settle();
    shot.save(fixture.panel, QStringLiteral("chat-panel-long-reply"));
}

// Code whose lines are longer than the block: they wrap, at their spaces and else where the line
// ends, every character in sight.
VANTREL_VIEW_SHOT("chat-panel-long-code")
{
    QList<AnyCodable> history = firstTwo();
    history << entry(QStringLiteral("user"), QStringLiteral("Style the settings card?"), at + 240000);
    history << entry(QStringLiteral("assistant"),
        QStringLiteral("Like this:\n```css\n.settings-card{display:flex;flex-direction:column;align-items:stretch;"
                       "gap:12px;padding:24px}\n/* 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 */"
                       "\n```"),
        at + 300000);
    PanelFixture fixture(history);
    viewshots::ShotContext::settle();
    shot.save(fixture.panel, QStringLiteral("chat-panel-long-code"));
}

// The development gateway's demo conversation with a reply as users get them: a path and an
// address longer than the panel is wide, and links (the desktop matrix shoots it at 16 pt).
VANTREL_VIEW_SHOT("chat-panel-gateway")
{
    auto gateway = std::make_shared<GatewayPanelTransport>();
    // The panel asks for the main session by its short name.
    const AnyCodable mainKey = gateway->state.sessionDefaults[QStringLiteral("mainSessionKey")];
    auto &history = gateway->state.chatHistories[QStringLiteral("main")];
    history = gateway->state.chatHistories[mainKey.isString() ? mainKey.asString() : QStringLiteral("agent:main:main")];
    history.push_back(entry(QStringLiteral("assistant"),
        QStringLiteral("Saved the route as /home/ada/Documents/hikes/2026-08-14-saentis-wasserauen-route.gpx; the "
                       "map is at https://maps.example.com/routes/saentis-wasserauen-2026-08-14-full and [the "
                       "photos](https://example.com/photos) are in the album."),
        QDateTime::currentMSecsSinceEpoch()));
    PanelFixture fixture(nullptr, {}, gateway);
    viewshots::ShotContext::settle();
    shot.save(fixture.panel, QStringLiteral("chat-panel-gateway"));
}

VANTREL_VIEW_SHOT("chat-panel-greeting")
{
    PanelFixture fixture({});
    shot.save(fixture.panel, QStringLiteral("chat-panel-greeting"));
}

VANTREL_VIEW_SHOT("chat-panel-error")
{
    PanelFixture fixture({ entry(QStringLiteral("user"), QStringLiteral("Summarise my inbox"), at),
        entry(QStringLiteral("assistant"), QStringLiteral("{\"error\":{\"type\":\"overloaded_error\"}}"), at + 5000) });
    shot.save(fixture.panel, QStringLiteral("chat-panel-error"));
}

VANTREL_VIEW_SHOT("chat-panel-editing")
{
    PanelFixture fixture(conversation());
    const auto rows = fixture.panel->chatView()->bubbles();
    fixture.panel->chatView()->startEdit(rows.at(2)->message().id);
    viewshots::ShotContext::settle();
    shot.save(fixture.panel, QStringLiteral("chat-panel-editing"));
}

VANTREL_VIEW_SHOT("chat-panel-typing")
{
    PanelFixture fixture(firstTwo());
    fixture.controller->viewModel()->setInput(QStringLiteral("Can it skip hidden folders?"));
    fixture.controller->viewModel()->send();
    viewshots::ShotContext::waitFor([&] { return fixture.controller->viewModel()->pendingRunCount() > 0; }, 2000);
    fixture.panel->chatView()->syncNow();
    viewshots::ShotContext::settle();
    shot.save(fixture.panel, QStringLiteral("chat-panel-typing"));
}

VANTREL_VIEW_SHOT("chat-panel-attachments")
{
    PanelFixture fixture(firstTwo());
    chat::VantrelChatViewModel *model = fixture.controller->viewModel();
    model->setInput(QStringLiteral("Can you compare these two? ") + QString(90, QLatin1Char('.')));
    model->addImageAttachment(viewshots::gradientPng({ 120, 90 }, QColor(240, 120, 80), QColor(80, 90, 200)),
        QStringLiteral("chart-before.png"), QStringLiteral("image/png"));
    model->addImageAttachment(QByteArray(2048, 'x'), QStringLiteral("Quarterly results 2026 final version.pdf"),
        QStringLiteral("application/pdf"));
    viewshots::ShotContext::waitFor([&] { return model->attachments().size() == 2; }, 2000);
    viewshots::ShotContext::settle();
    shot.save(fixture.panel, QStringLiteral("chat-panel-attachments"));
    QMenu *models = fixture.panel->chatView()->modelButton()->menu();
    models->popup(fixture.panel->mapToGlobal(QPoint(60, 520)));
    shot.save(models, QStringLiteral("chat-panel-model-menu"));
    models->hide();
}
