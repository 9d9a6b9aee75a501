// The chat view and composer as widgets (offscreen), over the chat view model, the app's
// transport and the development gateway on loopback.
#include "DevGateway.h"
#include "DevGatewayChatHandlers.h"
#include "Vantrel/Chat/ChatReadAloud.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/Chat/Widgets/ChatAssistantTextBody.h"
#include "Vantrel/Chat/Widgets/ChatComposer.h"
#include "Vantrel/Chat/Widgets/ChatMessageActionButtons.h"
#include "Vantrel/Chat/Widgets/ChatMessageBubble.h"
#include "Vantrel/Chat/Widgets/ChatMessageRow.h"
#include "Vantrel/Chat/Widgets/ChatNoticeWidgets.h"
#include "Vantrel/Chat/Widgets/ChatRunBubbles.h"
#include "Vantrel/Chat/Widgets/ChatSessionsSheet.h"
#include "Vantrel/Chat/Widgets/ChatTextView.h"
#include "Vantrel/Chat/Widgets/ChatToolCards.h"
#include "Vantrel/Chat/Widgets/HTMLArtifactCard.h"
#include "Vantrel/Chat/Widgets/VantrelChatView.h"
#include "Vantrel/Platform/ReduceMotionSetting.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "../Support/ReadableTexts.h"
#include "TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace vantrel;
using chat::VantrelChatViewModel;
using vantrel::devgateway::DevGateway;
using vantrel::test::waitUntil;

namespace {

const QString mainKey = QStringLiteral("agent:main:main");

// A gateway, a connection and a view model over the app's transport; the view is made by the test.
struct ChatOverLoopback
{
    explicit ChatOverLoopback(bool seedDemo = true)
        : gateway(DevGateway::start(0, QStringLiteral("t"), QString()))
    {
        gateway->state().chatStreamStepMs = 15;
        if (seedDemo)
            devgateway::chatdemo::seedChatDemo(gateway->state());
        connection
            = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), QStringLiteral("t"), std::nullopt });
        VantrelChatViewModel::Options options;
        options.readinessRetryDelayMs = 10;
        model = std::make_unique<VantrelChatViewModel>(mainKey, std::make_shared<MacGatewayChatTransport>(*connection),
            std::nullopt, std::function<void(const QString &)>(), options);
    }

    ~ChatOverLoopback()
    {
        // Shutting the channel down fails its waiters, so what the test left running (a history
        // load, a readiness retry) finishes instead of staying suspended.
        test::runVoidTask(connection->shutdown());
    }

    std::unique_ptr<VantrelChatView> makeView(VantrelChatViewOptions options = {})
    {
        options.environment.openUrl = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        auto view = std::make_unique<VantrelChatView>(*model, std::move(options));
        view->resize(700, 800);
        view->show();
        return view;
    }

    bool loaded() const { return model->hasBootstrapped() && !model->isLoading(); }

    test::IsolatedEnvironment isolated;
    std::unique_ptr<DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<VantrelChatViewModel> model;
    QList<QUrl> opened;
};

} // namespace

TEST(ChatView, EveryTextItDrawsIsReadByAScreenReader)
{
    AppAccessibility::install();
    ChatOverLoopback chat;
    auto view = chat.makeView();
    ASSERT_TRUE(waitUntil([&] { return chat.loaded(); }));
    ASSERT_TRUE(waitUntil([&] { return view->isAtBottom(); }));
    const QList<test::UnreadableText> unread = test::unreadableTexts(view.get());
    EXPECT_TRUE(unread.isEmpty()) << test::describe(unread).toStdString();
    EXPECT_GT(test::lastDrawnTextCount(), 10);
    // The bubbles' own text, as the reader hears it.
    QStringList read;
    for (ChatTextView *text : view->findChildren<ChatTextView *>())
        read << QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name);
    EXPECT_TRUE(read.join(QLatin1Char('\n')).contains(QStringLiteral("Let me check")))
        << read.join(QLatin1Char('|')).toStdString();
}

TEST(ChatView, ShowsTheHistoryAndKeepsItsRowsAcrossAReload)
{
    ChatOverLoopback chat;
    auto view = chat.makeView();
    ASSERT_TRUE(waitUntil([&] { return chat.loaded(); }));
    // The demo: image, "Let me check" (its tool result folded in), answer, request, artifact
    // reply. Thinking and tool cards stay hidden without the trace.
    ASSERT_EQ(view->visibleMessages().size(), 5);
    EXPECT_EQ(view->rows().size(), 5);
    EXPECT_EQ(view->noticeKind(), ChatNotices::Kind::none);
    EXPECT_FALSE(view->loadingSpinner()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return view->isAtBottom(); }));
    EXPECT_TRUE(view->autoScroll().hasPerformedInitialScroll());

    const QList<ChatMessageRow *> before = view->rows();
    const int historyLoads = chat.gateway->receivedMethods().count(QStringLiteral("chat.history"));
    chat.model->refresh();
    ASSERT_TRUE(waitUntil([&] {
        return chat.gateway->receivedMethods().count(QStringLiteral("chat.history")) > historyLoads && chat.loaded();
    }));
    EXPECT_EQ(view->rows(), before); // the same row widgets, kept by message id
}

TEST(ChatView, BuildsRowsLazilyFromTheEnd)
{
    ChatOverLoopback chat(false);
    auto &history = chat.gateway->state().chatHistories[mainKey];
    for (int i = 0; i < 120; ++i) {
        history.push_back(protocol::AnyCodable(protocol::AnyCodable::Object {
            { QStringLiteral("role"), i % 2 ? QStringLiteral("assistant") : QStringLiteral("user") },
            { QStringLiteral("content"), QStringLiteral("message %1").arg(i) },
            { QStringLiteral("timestamp"), qint64(i) } }));
    }
    VantrelChatViewOptions options;
    options.rowBatch = 30;
    auto view = chat.makeView(std::move(options));
    ASSERT_TRUE(waitUntil([&] { return chat.loaded() && view->visibleMessages().size() == 120; }));
    EXPECT_EQ(view->builtRowCount(), 30);
    // Only the rows in and near the viewport exist as widgets, the last one among them.
    const QList<ChatMessageRow *> shown = view->rows();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last()->message().content.first().text, QStringLiteral("message 119"));
    // Scrolling to the top builds the next rows above.
    view->scrollArea()->verticalScrollBar()->setValue(0);
    EXPECT_EQ(view->builtRowCount(), 60);
    view->buildAllRows();
    EXPECT_EQ(view->builtRowCount(), 120);
    view->scrollArea()->verticalScrollBar()->setValue(0);
    ASSERT_FALSE(view->rows().isEmpty());
    EXPECT_EQ(view->rows().first()->message().content.first().text, QStringLiteral("message 0"));
    const ChatMessageRow *last = view->rowFor(view->visibleMessages().last().id);
    EXPECT_TRUE(!last || !last->isVisible()); // far below the viewport
}

// Rows are measured once; a row whose content changes size afterwards (a tool output expanded
// inside it) is measured again and moves the rows below it.
TEST(ChatView, ARowThatGrowsMovesTheRowsBelowIt)
{
    using protocol::AnyCodable;
    ChatOverLoopback chat(false);
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("line %1 of the listing").arg(i);
    auto &history = chat.gateway->state().chatHistories[mainKey];
    history.push_back(AnyCodable(AnyCodable::Object { { QStringLiteral("role"), QStringLiteral("toolResult") },
        { QStringLiteral("toolCallId"), QStringLiteral("call-1") },
        { QStringLiteral("toolName"), QStringLiteral("bash") },
        { QStringLiteral("content"),
            AnyCodable::Array { AnyCodable(AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("text") },
                { QStringLiteral("text"), lines.join(QLatin1Char('\n')) } }) } },
        { QStringLiteral("timestamp"), qint64(1) } }));
    history.push_back(AnyCodable(AnyCodable::Object { { QStringLiteral("role"), QStringLiteral("user") },
        { QStringLiteral("content"), QStringLiteral("and below it") }, { QStringLiteral("timestamp"), qint64(2) } }));
    VantrelChatViewOptions options;
    options.showsAssistantTrace = true;
    auto view = chat.makeView(std::move(options));
    ASSERT_TRUE(waitUntil([&] { return chat.loaded() && view->rows().size() == 2; }));
    ChatMessageRow *toolRow = view->rows().first();
    ChatMessageRow *below = view->rows().last();
    auto *card = toolRow->findChild<ToolResultCard *>();
    ASSERT_TRUE(card);
    ASSERT_FALSE(card->isExpanded());
    const int collapsed = toolRow->height();
    EXPECT_GT(below->y(), toolRow->geometry().bottom());

    card->toggleExpanded();
    ASSERT_TRUE(waitUntil([&] { return toolRow->height() > collapsed; }));
    EXPECT_EQ(toolRow->height(), toolRow->heightForWidth(toolRow->width()));
    EXPECT_GT(below->y(), toolRow->geometry().bottom());
}

TEST(ChatView, StreamsAReplyWithARunningToolThenShowsIt)
{
    ChatOverLoopback chat(false);
    VantrelChatViewOptions options;
    options.showsAssistantTrace = true;
    auto view = chat.makeView(std::move(options));
    ASSERT_TRUE(waitUntil([&] { return chat.loaded(); }));
    EXPECT_EQ(view->noticeKind(), ChatNotices::Kind::emptyState);
    ASSERT_TRUE(view->noticeCard());
    EXPECT_EQ(view->noticeCard()->title(), QStringLiteral("Chat"));

    bool sawTyping = false, sawTool = false, sawStream = false;
    QObject::connect(chat.model.get(), &VantrelChatViewModel::pendingToolCallsChanged, view.get(),
        [&] { sawTool = sawTool || view->pendingToolsBubble()->isVisible(); });
    QObject::connect(chat.model.get(), &VantrelChatViewModel::streamingAssistantTextChanged, view.get(), [&] {
        sawStream = sawStream || view->streamingBubble()->isVisible();
        sawTyping = sawTyping || view->typingIndicator()->isVisible();
    });
    ChatComposerTextEdit *text = view->composer()->textEdit();
    QTest::keyClicks(text, QStringLiteral("hi there"));
    EXPECT_EQ(chat.model->input(), QStringLiteral("hi there"));
    QTest::keyClick(text, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chat.model->pendingRunCount() == 0 && chat.model->messages().size() == 2; }));
    EXPECT_TRUE(sawTyping);
    EXPECT_TRUE(sawTool);
    EXPECT_TRUE(sawStream);
    EXPECT_TRUE(text->toPlainText().isEmpty());
    EXPECT_FALSE(view->typingIndicator()->isVisible());
    EXPECT_FALSE(view->streamingBubble()->isVisible());
    EXPECT_FALSE(view->pendingToolsBubble()->isVisible());
    ASSERT_EQ(view->rows().size(), 2);
    EXPECT_EQ(view->rows()[1]->message().content.first().text, QStringLiteral("echo: hi there"));
    EXPECT_EQ(view->noticeKind(), ChatNotices::Kind::none);
}

TEST(ChatView, StopEndsTheRunAsAborted)
{
    ChatOverLoopback chat(false);
    chat.gateway->state().chatStreamStepMs = 200;
    auto view = chat.makeView();
    ASSERT_TRUE(waitUntil([&] { return chat.loaded(); }));
    chat.model->setInput(QStringLiteral("a long answer please"));
    chat.model->send();
    ChatSendButton *button = view->composer()->sendButton();
    ASSERT_TRUE(waitUntil(
        [&] { return button->state().kind == ChatComposerSupport::SendButtonKind::stop && button->isEnabled(); }));
    button->click();
    ASSERT_TRUE(waitUntil([&] { return chat.model->pendingRunCount() == 0; }, 4000));
    EXPECT_TRUE(chat.gateway->receivedMethods().contains(QStringLiteral("chat.abort")));
    // The gateway ends the run at its next step.
    EXPECT_TRUE(waitUntil([&] { return chat.gateway->state().chatRuns.empty(); }));
    EXPECT_EQ(button->state().kind, ChatComposerSupport::SendButtonKind::send);
}

TEST(ChatView, AFailedSendShowsABannerOverTheListAndACardOnAnEmptyOne)
{
    ChatOverLoopback chat;
    auto view = chat.makeView();
    ASSERT_TRUE(waitUntil([&] { return chat.loaded(); }));
    chat.model->setInput(QStringLiteral("/fail now"));
    chat.model->send();
    ASSERT_TRUE(waitUntil([&] { return view->noticeKind() == ChatNotices::Kind::banner; }));
    ASSERT_TRUE(view->banner());
    EXPECT_EQ(view->banner()->title(), QStringLiteral("Disconnected"));
    view->banner()->dismissButton()->click();
    EXPECT_FALSE(chat.model->errorText().has_value());
    EXPECT_EQ(view->noticeKind(), ChatNotices::Kind::none);

    ChatOverLoopback empty(false);
    auto emptyView = empty.makeView();
    ASSERT_TRUE(waitUntil([&] { return empty.loaded(); }));
    empty.model->setErrorText(QStringLiteral("Timed out waiting for a reply; try again or refresh."));
    ASSERT_EQ(emptyView->noticeKind(), ChatNotices::Kind::card);
    EXPECT_EQ(emptyView->noticeCard()->title(), QStringLiteral("Timed out"));
    ASSERT_TRUE(emptyView->noticeCard()->actionButton());
    const int loads = empty.gateway->receivedMethods().count(QStringLiteral("chat.history"));
    emptyView->noticeCard()->actionButton()->click(); // Refresh
    EXPECT_TRUE(
        waitUntil([&] { return empty.gateway->receivedMethods().count(QStringLiteral("chat.history")) > loads; }));
}

TEST(ChatComposer, TextSetFromOutsideShowsWhileFocusedAndTypingDoesNotEcho)
{
    ChatOverLoopback chat(false);
    auto view = chat.makeView();
    ASSERT_TRUE(waitUntil([&] { return chat.loaded(); }));
    ChatComposerTextEdit *text = view->composer()->textEdit();
    view->activateWindow();
    text->setFocus();
    ASSERT_TRUE(waitUntil([&] { return text->hasFocus(); }));
    QTest::keyClicks(text, QStringLiteral("dictate"));
    EXPECT_EQ(chat.model->input(), QStringLiteral("dictate"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("dictate"));
    chat.model->setInput(QStringLiteral("turn on the lights"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("turn on the lights"));
    EXPECT_EQ(text->textCursor().position(), text->toPlainText().size());
    QTest::keyClicks(text, QStringLiteral("!"));
    EXPECT_EQ(chat.model->input(), QStringLiteral("turn on the lights!"));
    // Shift-Return breaks the line; the keypad's Enter is ordinary input too.
    QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(chat.model->input(), QStringLiteral("turn on the lights!\n"));
    EXPECT_EQ(chat.model->pendingRunCount(), 0);
}

TEST(ChatComposer, PastedImagesBecomeAttachmentsAndTooLargeFilesAreNamed)
{
    ChatOverLoopback chat(false);
    auto view = chat.makeView();
    ASSERT_TRUE(waitUntil([&] { return chat.loaded(); }));
    ChatComposerTextEdit *text = view->composer()->textEdit();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    auto *mime = new QMimeData;
    mime->setImageData(image);
    mime->setText(QStringLiteral("ignored"));
    QGuiApplication::clipboard()->setMimeData(mime);
    text->paste();
    ASSERT_TRUE(waitUntil([&] { return chat.model->attachments().size() == 1; }));
    EXPECT_EQ(chat.model->attachments()[0].fileName, QStringLiteral("pasted-image-1.png"));
    EXPECT_TRUE(text->toPlainText().isEmpty());
    EXPECT_TRUE(view->composer()->attachmentsStrip()->isVisibleTo(view.get()));

    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("huge.png"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(ChatComposerTextEdit::maxPastedFileBytes + 1));
    file.close();
    auto *files = new QMimeData;
    files->setUrls({ QUrl::fromLocalFile(big) });
    QGuiApplication::clipboard()->setMimeData(files);
    text->paste();
    ASSERT_TRUE(waitUntil([&] { return chat.model->errorText().has_value(); }));
    EXPECT_EQ(*chat.model->errorText(), QStringLiteral("Attachment huge.png exceeds 10 MB limit"));
    EXPECT_EQ(chat.model->attachments().size(), 1);

    // The "Paste Image" command with nothing usable on the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    view->composer()->pasteImageFromClipboard();
    EXPECT_EQ(*chat.model->errorText(), QStringLiteral("No image found in clipboard"));
}

TEST(ChatComposer, ModelMenuAndConnectionLine)
{
    ChatOverLoopback chat(false);
    auto view = chat.makeView();
    ASSERT_TRUE(waitUntil([&] { return chat.loaded() && !chat.model->modelChoices().isEmpty(); }));
    VantrelChatComposer *composer = view->composer();
    EXPECT_TRUE(waitUntil([&] { return composer->connectionLabel()->text() == QStringLiteral("Connected"); }));
    QMenu *menu = composer->modelMenu();
    ASSERT_TRUE(menu);
    QList<QAction *> checked;
    for (QAction *action : menu->actions()) {
        if (action->isChecked())
            checked.append(action);
    }
    EXPECT_LE(checked.size(), 1);
    EXPECT_EQ(composer->activeModelPillLabel(), chat.model->modelChoices().first().displayLabel());
}

TEST(ChatMessageActions, CopyPutsOnlyThePlainText)
{
    chat::VantrelChatMessage message;
    message.role = QStringLiteral("assistant");
    message.content = { chat::VantrelChatMessageContent::textPart(QStringLiteral("Hello, ")),
        chat::VantrelChatMessageContent::textPart(QStringLiteral("world")) };
    ChatMessageActionButtons buttons(message, nullptr);
    buttons.copyButton()->click();
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text(), QStringLiteral("Hello, world"));
    EXPECT_FALSE(mime->hasHtml());
    EXPECT_EQ(buttons.readAloudButton()->toolTip(), QStringLiteral("Read aloud"));
    EXPECT_EQ(buttons.copyButton()->toolTip(), QStringLiteral("Copy message"));
}

TEST(ChatMessageRow, UserRowsHaveNoActionsAndAssistantRowsShowThemOnHover)
{
    ChatRowOptions options;
    chat::VantrelChatMessage user;
    user.role = QStringLiteral("User");
    user.content = { chat::VantrelChatMessageContent::textPart(QStringLiteral("hi")) };
    ChatMessageRow userRow(user, options);
    EXPECT_TRUE(userRow.bubble()->isUser());
    EXPECT_EQ(userRow.actionButtons(), nullptr);

    chat::VantrelChatMessage assistant = user;
    assistant.role = QStringLiteral("assistant");
    ChatMessageRow row(assistant, options);
    row.show();
    ASSERT_TRUE(row.actionButtons());
    EXPECT_FALSE(row.actionButtons()->isVisible());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.actionButtons()->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_FALSE(row.actionButtons()->isVisible());
}

TEST(ChatMessageRow, KeepsItsHeightWhenTheButtonsAreMadeOnHover)
{
    ChatRowOptions options;
    chat::VantrelChatMessage assistant;
    assistant.role = QStringLiteral("assistant");
    assistant.content = { chat::VantrelChatMessageContent::textPart(QStringLiteral("An answer")) };
    ChatMessageRow row(assistant, options);
    row.resize(500, row.heightForWidth(500));
    row.show();
    const int before = row.heightForWidth(500);
    EXPECT_FALSE(row.isReadingAloud());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&row, &enter);
    ASSERT_TRUE(row.actionButtons());
    EXPECT_TRUE(row.actionButtons()->isVisible());
    EXPECT_EQ(row.heightForWidth(500), before); // the space held for the buttons was theirs
    EXPECT_FALSE(row.isReadingAloud());
}

namespace {

// Where the middle of the first occurrence of `word` lies in the view's document.
QPoint pointOf(ChatTextView &view, const QString &word)
{
    QTextDocument *document = view.document();
    document->setTextWidth(view.width());
    const int at = document->toPlainText().indexOf(word) + int(word.size()) / 2;
    QTextCursor cursor(document);
    cursor.setPosition(at);
    const QTextBlock block = cursor.block();
    const QTextLine line = block.layout()->lineForTextPosition(at - block.position());
    const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
    return QPointF(origin.x() + line.cursorToX(at - block.position()), origin.y() + line.y() + line.height() / 2)
        .toPoint();
}

} // namespace

TEST(ChatTextView, PaintsItselfUntilThePointerComesThenSelectsAndFollowsLinks)
{
    QList<QUrl> opened;
    ChatViewEnvironment environment;
    environment.openUrl = [&opened](const QUrl &url) {
        opened.append(url);
        return true;
    };
    const QString text = QStringLiteral("See [the site](https://example.com/a) for more.");
    const QFont font = ChatText::pixelFont(14);
    ChatTextView view(&environment);
    view.setMarkdown(text, chat::ChatMarkdownContext::assistant, chat::ChatMarkdownVariant::standard, font, Qt::black);
    view.resize(400, view.heightForWidth(400));
    view.show();
    EXPECT_EQ(view.interactiveView(), nullptr);
    EXPECT_FALSE(view.grab().isNull());
    EXPECT_EQ(view.toPlainText(), QStringLiteral("See the site for more."));

    // The pointer comes: the browser shows the same document and follows the link on a click.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&view, &enter);
    QTextBrowser *browser = view.interactiveView();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->document(), view.document());
    EXPECT_EQ(browser->geometry(), view.rect());
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, pointOf(view, QStringLiteral("site")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://example.com/a")));
    // Selection copies plain text.
    browser->selectAll();
    browser->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("See the site for more."));
    // A new text (a reply streaming on) reaches the browser.
    view.setMarkdown(QStringLiteral("Now *more*"), chat::ChatMarkdownContext::assistant,
        chat::ChatMarkdownVariant::standard, font, Qt::black);
    EXPECT_EQ(browser->document(), view.document());
    EXPECT_EQ(browser->toPlainText(), QStringLiteral("Now more"));

    // A click that reaches a view before any hover is handed on to a new browser.
    ChatTextView other(&environment);
    other.setMarkdown(text, chat::ChatMarkdownContext::assistant, chat::ChatMarkdownVariant::standard, font, Qt::black);
    other.resize(400, other.heightForWidth(400));
    other.show();
    QTest::mouseClick(&other, Qt::LeftButton, {}, pointOf(other, QStringLiteral("site")));
    EXPECT_TRUE(other.interactiveView());
    EXPECT_EQ(opened.size(), 2);
}

namespace {

// How many pixels of the picture are mostly red, and how many have another strong colour.
std::pair<int, int> redAndOtherInk(const QImage &picture)
{
    int red = 0;
    int other = 0;
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 96)
                continue;
            if (pixel.red() > 120 && pixel.green() < 60 && pixel.blue() < 60)
                ++red;
            else if (pixel.green() > 60 || pixel.blue() > 60)
                ++other;
        }
    }
    return { red, other };
}

} // namespace

// The text colour reaches all text without a colour of its own, painted by the view and by the
// browser put over it, whatever the palette around it says.
TEST(ChatTextView, ShowsTextInTheColourGiven)
{
    ChatViewEnvironment environment;
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::WindowText, Qt::green);
    palette.setColor(QPalette::Text, Qt::green);
    parent.setPalette(palette);
    auto *view = new ChatTextView(&environment, &parent);
    view->setMarkdown(QStringLiteral("Plain **bold** and `code`\n\n- an item"), chat::ChatMarkdownContext::assistant,
        chat::ChatMarkdownVariant::standard, ChatText::pixelFont(14), Qt::red);
    view->resize(300, view->heightForWidth(300));
    parent.resize(view->size());
    parent.show();
    const auto painted = redAndOtherInk(view->grab().toImage());
    EXPECT_GT(painted.first, 40);
    EXPECT_EQ(painted.second, 0);

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(view, &enter);
    ASSERT_TRUE(view->interactiveView());
    const auto browsed = redAndOtherInk(view->grab().toImage());
    EXPECT_GT(browsed.first, 40);
    EXPECT_EQ(browsed.second, 0);
}

// A text narrower than the widest width is shown at its ideal width from the layout made at
// the widest one (no second layout), and paints the same as laid out at the width shown; a
// table, which spreads over the width it gets, is laid out at the width shown.
TEST(ChatTextView, AShortTextPaintsFromItsWidestLayout)
{
    ChatViewEnvironment environment;
    const auto showAtIdealWidth = [&](ChatTextView &view, const QString &markdown) {
        view.setMarkdown(markdown, chat::ChatMarkdownContext::assistant, chat::ChatMarkdownVariant::standard,
            ChatText::pixelFont(14), Qt::black);
        view.setMaximumTextWidth(400);
        const QSize hint = view.sizeHint();
        view.resize(hint.width(), view.heightForWidth(hint.width()));
        view.show();
        return hint;
    };

    ChatTextView shortText(&environment);
    const QSize hint = showAtIdealWidth(shortText, QStringLiteral("A short **reply**\n\n- with `code`\n- and a list"));
    ASSERT_LT(hint.width(), 400);
    EXPECT_EQ(shortText.height(), hint.height());
    const QImage fromWidest = shortText.grab().toImage();
    EXPECT_EQ(shortText.document()->textWidth(), 400);
    shortText.document()->setTextWidth(shortText.width());
    EXPECT_EQ(shortText.grab().toImage(), fromWidest);

    ChatTextView table(&environment);
    const QSize tableHint = showAtIdealWidth(table, QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n"));
    ASSERT_LT(tableHint.width(), 400);
    table.grab();
    EXPECT_EQ(table.document()->textWidth(), table.width());
}

// Labels of the chat rows that show the same text alike share their size hints: each still has
// the hints a plain label with its text and settings has, also after its text changed.
TEST(ChatText, RowLabelsAlikeHaveTheSizeHintsOfAPlainLabel)
{
    QWidget parent;
    const QFont font = ChatText::monoFont(11);
    const auto selectable = [&](QLabel *label) {
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    const auto rowLabel = [&](const QString &text) {
        return selectable(ChatText::rowLabel(text, font, ChatColors::label(&parent), &parent));
    };
    const auto plainLabel = [&](const QString &text) {
        auto *label = new QLabel(&parent);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setFont(font);
        return selectable(label);
    };
    const QString shortText = QStringLiteral("ls -la");
    const QString longText = QStringLiteral("a rather long line of tool output ").repeated(6);
    QLabel *first = rowLabel(shortText);
    QLabel *second = rowLabel(shortText);
    const QLabel *reference = plainLabel(shortText);
    EXPECT_EQ(first->sizeHint(), reference->sizeHint());
    EXPECT_EQ(first->minimumSizeHint(), reference->minimumSizeHint());
    EXPECT_EQ(second->sizeHint(), reference->sizeHint());
    EXPECT_EQ(second->minimumSizeHint(), reference->minimumSizeHint());

    second->setText(longText);
    const QLabel *longReference = plainLabel(longText);
    EXPECT_EQ(second->sizeHint(), longReference->sizeHint());
    EXPECT_EQ(second->minimumSizeHint(), longReference->minimumSizeHint());
    EXPECT_NE(second->sizeHint(), first->sizeHint());
}

TEST(ToolResultCard, CollapsesBeyondEightLines)
{
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("line %1").arg(i);
    ToolResultCard card(
        QStringLiteral("Read"), lines.join(QLatin1Char('\n')), false, QStringLiteral("read"), Qt::black);
    EXPECT_FALSE(card.isEmptyResult());
    EXPECT_FALSE(card.isExpanded());
    card.toggleExpanded();
    EXPECT_TRUE(card.isExpanded());
    ToolResultCard empty(QStringLiteral("Read"), QStringLiteral("   "), false, std::nullopt, Qt::black);
    EXPECT_TRUE(empty.isEmptyResult());
}

TEST(HTMLArtifactCard, OpenWritesIntoThePrivateFolderThenOpens)
{
    QTemporaryDir dir;
    ChatViewEnvironment environment;
    QList<QUrl> opened;
    environment.openUrl = [&](const QUrl &url) {
        opened.append(url);
        return true;
    };
    environment.artifactFolder = dir.filePath(QStringLiteral("artifacts"));
    int previews = 0;
    environment.makeHtmlPreview
        = [&](const QString &, const ChatHtmlArtifact::UrlOpener &, QWidget *parent) -> QWidget * {
        ++previews;
        return new QWidget(parent);
    };
    HTMLArtifactCard card(QStringLiteral("Sales: Q3/Q4 report!"), QStringLiteral("<div>x</div>"), &environment);
    EXPECT_EQ(card.mode(), HTMLArtifactCard::ViewMode::preview);
    card.setMode(HTMLArtifactCard::ViewMode::code);
    EXPECT_EQ(card.mode(), HTMLArtifactCard::ViewMode::code);
    card.setMode(HTMLArtifactCard::ViewMode::preview); // the page is made anew
    EXPECT_EQ(previews, 2);
    const auto path = card.openInBrowser();
    ASSERT_TRUE(path);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(*path));
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QStringLiteral("Sales-Q3Q4-report-")));
}

TEST(ChatAssistantTextBody, ThinkingShowsOnlyWithTheTrace)
{
    const QString text = QStringLiteral("<think>pondering</think>The answer");
    ChatAssistantTextBody hidden(chat::ChatMarkdownVariant::standard, false, nullptr);
    hidden.setText(text);
    EXPECT_EQ(hidden.segmentCount(), 1);
    ChatAssistantTextBody shown(chat::ChatMarkdownVariant::standard, true, nullptr);
    shown.setText(text);
    EXPECT_EQ(shown.segmentCount(), 2);
    shown.setText(
        QStringLiteral("Intro\n```html\n<div>") + QString(120, QLatin1Char('x')) + QStringLiteral("</div>\n```"));
    EXPECT_TRUE(shown.hasArtifact());
    EXPECT_EQ(shown.segmentCount(), 1);
}

// A reply set before its window's palette reached it (a finished reply, one loaded from
// history) is drawn in the palette it ends up in, not the one it was made in: black on the
// dark bubble otherwise.
TEST(ChatAssistantTextBody, TakesItsWindowsTextColourAfterAPaletteChange)
{
    QWidget host;
    QPalette madeIn = host.palette();
    madeIn.setColor(QPalette::Window, Qt::transparent);
    madeIn.setColor(QPalette::WindowText, Qt::blue);
    host.setPalette(madeIn);
    auto *body = new ChatAssistantTextBody(chat::ChatMarkdownVariant::standard, false, nullptr, &host);
    body->setText(QStringLiteral("A finished reply with **bold** words"));
    body->resize(320, body->sizeHint().height() + 20);
    host.resize(body->size());
    host.show();

    QPalette shownIn = madeIn;
    shownIn.setColor(QPalette::WindowText, Qt::red);
    host.setPalette(shownIn);
    QCoreApplication::processEvents();
    const auto painted = redAndOtherInk(body->grab().toImage());
    EXPECT_GT(painted.first, 40) << "the reply takes the window's text colour";
    EXPECT_EQ(painted.second, 0) << "nothing is left in the colour it was made in";
}

TEST(ChatRunBubbles, PendingToolsRedrawOnlyOnChangeAndDotsCycle)
{
    ChatPendingToolsBubble bubble;
    chat::VantrelChatPendingToolCall call;
    call.toolCallId = QStringLiteral("c1");
    call.name = QStringLiteral("read");
    bubble.setToolCalls({ call });
    const int rebuilds = bubble.rebuildCount();
    bubble.setToolCalls({ call });
    EXPECT_EQ(bubble.rebuildCount(), rebuilds);
    call.isError = true; // not shown, but a different value
    bubble.setToolCalls({ call });
    EXPECT_EQ(bubble.rebuildCount(), rebuilds + 1);

    TypingDots dots(false);
    for (int i = 0; i < 3; ++i)
        dots.tick();
    EXPECT_EQ(dots.activeDot(), 0);
    TypingDots still(true);
    still.show();
    EXPECT_FALSE(still.isRunning());
}

TEST(TypingDots, FollowTheDesktopsReduceMotionSetting)
{
    FixedReduceMotionSetting desktop(true);
    TypingDots dots(false, nullptr, &desktop);
    dots.show();
    EXPECT_TRUE(dots.reducesMotion());
    EXPECT_FALSE(dots.isRunning()) << "the desktop asks for less motion: no timer";
    desktop.set(false);
    EXPECT_TRUE(dots.isRunning());
    desktop.set(true);
    EXPECT_FALSE(dots.isRunning());
    // The host's wish to hold still wins over a desktop that allows motion.
    desktop.set(false);
    TypingDots held(true, nullptr, &desktop);
    held.show();
    EXPECT_FALSE(held.isRunning());
}

TEST(ChatSessionsSheet, ListsRefreshesAndSwitches)
{
    ChatOverLoopback chat;
    chat.gateway->state().chatHistories[QStringLiteral("agent:main:other")] = {};
    ASSERT_TRUE(test::runVoidTask(chat.model->bootstrap()));
    ChatSessionsSheet sheet(*chat.model);
    const int lists = chat.gateway->receivedMethods().count(QStringLiteral("sessions.list"));
    sheet.show();
    ASSERT_TRUE(waitUntil([&] {
        return chat.gateway->receivedMethods().count(QStringLiteral("sessions.list")) > lists
            && sheet.list()->count() >= 2;
    }));
    EXPECT_EQ(
        chat.gateway->state().lastParams[QStringLiteral("sessions.list")].find(QStringLiteral("limit"))->asInteger(),
        200);
    int other = -1;
    for (int i = 0; i < chat.model->sessions().size(); ++i) {
        if (chat.model->sessions()[i].key == QStringLiteral("agent:main:other"))
            other = i;
    }
    ASSERT_GE(other, 0);
    sheet.choose(other);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(waitUntil([&] { return chat.model->sessionKey() == QStringLiteral("agent:main:other"); }));
    EXPECT_EQ(ChatSessionsSheet::updatedText(86'400'000.0).isEmpty(), false);
}

TEST(ChatTextViewWidget, ALongCodeLineWrapsWithinTheBubble)
{
    ChatViewEnvironment environment;
    const QString line
        = QStringLiteral("curl -fsSL https://example.com/install.sh?") + QString(160, u'x') + QStringLiteral("END");
    const QFont font = ChatText::pixelFont(14);
    ChatTextView view(&environment);
    view.setMaximumTextWidth(300);
    view.setMarkdown(QStringLiteral("```\n") + line + QStringLiteral("\n```"), chat::ChatMarkdownContext::assistant,
        chat::ChatMarkdownVariant::standard, font, Qt::black);
    view.resize(300, view.heightForWidth(300));
    // Every character lies within the width given: the line wraps onto more lines.
    view.document()->setTextWidth(300);
    EXPECT_LE(view.document()->idealWidth(), 300.5);
    EXPECT_GT(view.heightForWidth(300), 2 * QFontMetrics(font).height());
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("END")));
}
