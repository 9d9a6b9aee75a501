// The panel chat view and its window offscreen, over a chat view model talking to the
// development gateway on loopback: greeting and list, typing dots, bubbles (raw-error replies,
// code blocks, hover bar), edit and resend, regenerate, the composer's rules and sound, drops,
// and the window's toolbar.
#include "DevGateway.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/ChatPanel/Widgets/PanelChatView.h"
#include "Vantrel/ChatPanel/Widgets/WebChatPanel.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/Widgets/BreakAnywhereLabel.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace PanelChatViewTests {

using namespace vantrel;
using chat::VantrelChatMessage;
using chat::VantrelChatMessageContent;
using chat::VantrelChatViewModel;
using vantrel::devgateway::DevGateway;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

VantrelChatMessage message(const QString &role, const QString &text, double ts = 1797282300000.0)
{
    VantrelChatMessage m;
    m.role = role;
    m.content = { VantrelChatMessageContent::textPart(text) };
    m.timestamp = ts;
    return m;
}

struct ViewFixture
{
    ViewFixture()
    {
        gateway.reset(DevGateway::start(0, token, QString()));
        connection = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });
        VantrelChatViewModel::Options options;
        options.readinessRetryDelayMs = 10;
        model = std::make_unique<VantrelChatViewModel>(QStringLiteral("main"),
            std::make_shared<MacGatewayChatTransport>(*connection), std::nullopt,
            std::function<void(const QString &)>(), options);
        EXPECT_TRUE(runVoidTask(model->bootstrap()));
        PanelChatEnvironment env;
        env.playSendSound = [this] { ++sounds; };
        env.openUrl = [this](const QUrl &url) { opened << url; };
        env.typingStepMs = 5;
        env.chooseFiles = [this](QWidget *) -> QCoro::Task<QList<QUrl>> {
            auto copy = chosen; // a copy: co_return moves from what it names
            co_return copy;
        };
        view = std::make_unique<PanelChatView>(*model, std::move(env));
        view->resize(440, 560);
        view->show();
    }
    ~ViewFixture()
    {
        // Shutting the channel down fails its waiters, so what the test left running (a history
        // load, a readiness retry) finishes instead of staying suspended.
        runVoidTask(connection->shutdown());
    }

    int sends() const { return gateway->receivedMethods().count(QStringLiteral("chat.send")); }
    // History entries as the gateway keeps them, shown by a reload.
    void seedHistory(const QList<VantrelChatMessage> &messages)
    {
        protocol::AnyCodable::Array raw;
        for (const VantrelChatMessage &m : messages)
            raw.push_back(m.toJson());
        gateway->state().chatHistories[QStringLiteral("agent:main:main")] = raw;
        EXPECT_TRUE(runVoidTask(model->bootstrap()));
        view->syncNow();
    }

    test::IsolatedEnvironment isolated;
    const QString token = QStringLiteral("test-token");
    std::unique_ptr<DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<VantrelChatViewModel> model;
    std::unique_ptr<PanelChatView> view;
    int sounds = 0;
    QList<QUrl> opened;
    QList<QUrl> chosen;
};

} // namespace

TEST(PanelChatView, GreetingUntilThereAreMessages)
{
    ViewFixture f;
    EXPECT_TRUE(f.view->showsEmptyState());
    EXPECT_FALSE(f.view->typingIndicator()->isVisible());
    const auto labels = f.view->emptyState()->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *label : labels)
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("What can I help with?")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ask Vantrel anything — or upload a file to get started.")));

    f.seedHistory({ message(QStringLiteral("user"), QStringLiteral("hi")),
        message(QStringLiteral("assistant"), QStringLiteral("hello")) });
    EXPECT_FALSE(f.view->showsEmptyState());
    ASSERT_EQ(f.view->bubbles().size(), 2);
    EXPECT_TRUE(f.view->bubbles()[0]->isUser());
    ASSERT_TRUE(f.view->bubbles()[1]->timeLabel());
    EXPECT_FALSE(f.view->bubbles()[1]->timeLabel()->text().isEmpty());
}

TEST(PanelChatView, SendPlaysTheSoundAndTheReplyArrives)
{
    ViewFixture f;
    // Return with nothing to send plays the sound and sends nothing.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(f.view->composerText(), &enter);
    EXPECT_EQ(f.sounds, 1);
    EXPECT_EQ(f.sends(), 0);
    EXPECT_FALSE(f.view->sendButton()->isEnabled());

    f.view->composerText()->setPlainText(QStringLiteral("ping"));
    EXPECT_EQ(f.model->input(), QStringLiteral("ping"));
    EXPECT_TRUE(f.view->sendButton()->isEnabled());
    f.view->sendButton()->click();
    EXPECT_EQ(f.sounds, 2);
    // The typing dots show while the run is pending, inside the list.
    ASSERT_TRUE(waitUntil([&] { return f.sends() == 1 && f.model->messages().size() >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return f.model->pendingRunCount() == 0 && f.model->messages().size() == 2; }));
    f.view->syncNow();
    EXPECT_FALSE(f.view->typingIndicator()->isVisible());
    ASSERT_EQ(f.view->bubbles().size(), 2);
    EXPECT_EQ(f.view->bubbles()[1]->shownText(), QStringLiteral("echo: ping"));
}

TEST(PanelChatView, TypingIndicatorFollowsPendingRunsAndSteps)
{
    ViewFixture f;
    f.seedHistory({ message(QStringLiteral("user"), QStringLiteral("hi")) });
    PanelTypingIndicator *dots = f.view->typingIndicator();
    EXPECT_EQ(dots->dotIndex(), 0);
    EXPECT_DOUBLE_EQ(dots->dotScale(0), 1.2);
    EXPECT_DOUBLE_EQ(dots->dotOpacity(1), 0.4);
    dots->show();
    auto seen = std::make_shared<QList<int>>();
    QObject::connect(dots, &PanelTypingIndicator::dotIndexChanged, dots, [seen](int index) { seen->append(index); });
    ASSERT_TRUE(waitUntil([&] { return seen->size() >= 3; }));
    // Three steps bring the highlight back to the first dot.
    EXPECT_EQ(seen->mid(0, 3), (QList<int> { 1, 2, 0 }));
    dots->hide();
    EXPECT_FALSE(dots->isAnimating());
}

TEST(PanelChatView, RawErrorReplyShowsTheApologyAndRetryRegenerates)
{
    ViewFixture f;
    f.seedHistory({ message(QStringLiteral("user"), QStringLiteral("{\"error\": \"my own text\"}")),
        message(QStringLiteral("user"), QStringLiteral("question")),
        message(QStringLiteral("assistant"), QStringLiteral("[RATE_LIMIT] try later")) });
    ASSERT_EQ(f.view->bubbles().size(), 3);
    EXPECT_EQ(f.view->bubbles()[0]->shownText(), QStringLiteral("{\"error\": \"my own text\"}"));
    PanelMessageBubble *reply = f.view->bubbles()[2];
    EXPECT_EQ(reply->shownText(), QStringLiteral("Something went wrong — please try again."));
    QToolButton *retry = nullptr;
    for (QToolButton *button : reply->textElement()->findChildren<QToolButton *>()) {
        if (button->text() == QStringLiteral("Retry"))
            retry = button;
    }
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return f.sends() == 1; }));
    const auto it = f.gateway->state().lastParams.find(QStringLiteral("chat.send"));
    ASSERT_NE(it, f.gateway->state().lastParams.end());
    EXPECT_EQ(it->second.find(QStringLiteral("message"))->asString(), QStringLiteral("question"));
}

TEST(PanelChatView, HoverBarOnRepliesOnlyAndCopy)
{
    ViewFixture f;
    f.seedHistory({ message(QStringLiteral("user"), QStringLiteral("hi")),
        message(QStringLiteral("assistant"), QStringLiteral("Use `ls`:\n```sh\nls -la\n```")) });
    PanelMessageBubble *user = f.view->bubbles()[0];
    PanelMessageBubble *reply = f.view->bubbles()[1];
    EXPECT_EQ(user->actionBar(), nullptr);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(reply, &enter);
    EXPECT_EQ(f.view->hoveredMessageID(), reply->message().id);
    EXPECT_TRUE(reply->actionBar()->isVisible());
    for (const char *tip : { "Copy message", "Read aloud", "Regenerate response", "Retry" })
        EXPECT_TRUE(reply->actionButton(QString::fromLatin1(tip))) << tip;
    reply->actionButton(QStringLiteral("Copy message"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Use `ls`:\n```sh\nls -la\n```"));

    const auto blocks = reply->findChildren<PanelCodeBlock *>();
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0]->languageLabel(), QStringLiteral("sh"));
    blocks[0]->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ls -la"));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(reply, &leave);
    EXPECT_FALSE(f.view->hoveredMessageID().has_value());
    EXPECT_FALSE(reply->actionBar()->isVisible());
}

// Code in a reply keeps every character in sight at every width of the panel, with the desktop's
// font and a larger one: a line longer than the block wraps (between words where it has spaces,
// else where the line ends), and no word runs past the block's edge or widens it.
TEST(PanelChatView, CodeBlocksShowEveryCharacterAtEveryWidth)
{
    const QString css = QStringLiteral(
        ".settings-card{display:flex;flex-direction:column;align-items:stretch;gap:12px;padding:24px}");
    // A word longer than the block is wide, with nowhere to break between words.
    const QString digest
        = QStringLiteral("const digest = \"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\";");
    const QFont before = QApplication::font();
    const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
    for (const int points : { 0, 16 }) {
        if (points) {
            QFont large = before;
            large.setPointSize(points);
            QApplication::setFont(large);
        }
        ViewFixture f;
        f.seedHistory({ message(QStringLiteral("user"), QStringLiteral("Style the card?")),
            message(QStringLiteral("assistant"),
                QStringLiteral("Like this:\n```css\n") + css + QLatin1Char('\n') + digest + QStringLiteral("\n```")) });
        ASSERT_EQ(f.view->bubbles().size(), 2);
        const auto blocks = f.view->bubbles()[1]->findChildren<PanelCodeBlock *>();
        ASSERT_EQ(blocks.size(), 1);
        QLabel *code = blocks[0]->codeLabel();
        EXPECT_EQ(code->text(), css + QLatin1Char('\n') + digest);
        // From the narrowest the panel goes.
        const int narrowest = std::max(f.view->minimumSizeHint().width(), f.view->minimumWidth());
        for (int width = narrowest; width <= 760; width += 40) {
            SCOPED_TRACE(testing::Message() << points << " pt, the panel " << width << " px wide");
            f.view->resize(width, 560);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            // Inside the block and the panel, as wide and as high as its text needs there.
            const QRect box(code->mapTo(f.view.get(), QPoint(0, 0)), code->size());
            EXPECT_LE(box.right(), blocks[0]->mapTo(f.view.get(), QPoint(blocks[0]->width(), 0)).x());
            EXPECT_LT(box.right(), f.view->width());
            EXPECT_GE(code->width() + 1, code->minimumSizeHint().width());
            EXPECT_GE(code->height() + 1, code->heightForWidth(code->width()));
        }
    }
}

// A reply's text breaks a word longer than its line where the line ends (nothing of it is cut
// at the bubble's edge), and its links are Tab stops: Tab goes from one to the next and then
// out of the reply, Enter or Space opens the one the keyboard is on.
TEST(PanelChatView, ReplyTextBreaksLongWordsAndItsLinksAreTabStops)
{
    const QString path = QStringLiteral("/home/ada/Documents/hikes/2026-08-14-saentis-wasserauen-route-summary.gpx");
    const QUrl map(QStringLiteral("https://example.com/map"));
    const QUrl photos(QStringLiteral("https://example.com/photos"));
    ViewFixture f;
    f.seedHistory({ message(QStringLiteral("user"), QStringLiteral("Where did you save the route?")),
        message(QStringLiteral("assistant"),
            QStringLiteral("Saved as ") + path + QStringLiteral(". See [the map](") + map.toString()
                + QStringLiteral(") or [the photos](") + photos.toString() + QStringLiteral(").")) });
    ASSERT_EQ(f.view->bubbles().size(), 2);
    const auto labels = f.view->bubbles()[1]->findChildren<BreakAnywhereLabel *>();
    ASSERT_EQ(labels.size(), 1) << "the reply's text is not a label that breaks long words";
    BreakAnywhereLabel *reply = labels[0];
    EXPECT_EQ(reply->links(), (QStringList { map.toString(), photos.toString() }));

    const int narrowest = std::max(f.view->minimumSizeHint().width(), f.view->minimumWidth());
    for (const int width : { narrowest, 440 }) {
        SCOPED_TRACE(testing::Message() << "the panel " << width << " px wide");
        f.view->resize(width, 560);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_GE(reply->width() + 1, reply->minimumSizeHint().width());
        EXPECT_GE(reply->height() + 1, reply->heightForWidth(reply->width()));
        EXPECT_LT(reply->mapTo(f.view.get(), QPoint(reply->width(), 0)).x(), f.view->width());
    }

    f.view->activateWindow();
    QApplication::setActiveWindow(f.view.get());
    EXPECT_EQ(reply->focusPolicy(), Qt::StrongFocus);
    reply->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(reply->hasFocus());
    EXPECT_EQ(reply->focusedLink(), map.toString());
    QTest::keyClick(reply, Qt::Key_Return);
    EXPECT_EQ(f.opened, QList<QUrl> { map });
    QTest::keyClick(reply, Qt::Key_Tab);
    EXPECT_TRUE(reply->hasFocus());
    EXPECT_EQ(reply->focusedLink(), photos.toString());
    QTest::keyClick(reply, Qt::Key_Space);
    EXPECT_EQ(f.opened, (QList<QUrl> { map, photos }));
    QTest::keyClick(reply, Qt::Key_Backtab);
    EXPECT_EQ(reply->focusedLink(), map.toString());
    QTest::keyClick(reply, Qt::Key_Tab);
    QTest::keyClick(reply, Qt::Key_Tab);
    EXPECT_FALSE(reply->hasFocus()) << "Tab after the last link stays in the reply";

    // A click on a link opens it as well.
    std::optional<QPoint> onPhotos;
    for (int y = 0; y < reply->height() && !onPhotos; ++y)
        for (int x = 0; x < reply->width() && !onPhotos; ++x)
            if (reply->linkAt(QPoint(x, y)) == photos.toString())
                onPhotos = QPoint(x, y);
    ASSERT_TRUE(onPhotos);
    QTest::mouseClick(reply, Qt::LeftButton, Qt::NoModifier, *onPhotos);
    EXPECT_EQ(f.opened, (QList<QUrl> { map, photos, photos }));
}

TEST(PanelChatView, EditSaveAndCancel)
{
    ViewFixture f;
    f.seedHistory({ message(QStringLiteral("user"), QStringLiteral("original")),
        message(QStringLiteral("assistant"), QStringLiteral("reply")) });
    const QUuid id = f.view->bubbles()[0]->message().id;
    f.model->setInput(QStringLiteral("typed in the composer"));

    f.view->startEdit(id);
    PanelMessageBubble *bubble = f.view->bubbleFor(id);
    ASSERT_TRUE(bubble->editor());
    EXPECT_EQ(bubble->editor()->toPlainText(), QStringLiteral("original"));

    // Only blanks: the edit ends and nothing is sent.
    f.view->setEditText(QStringLiteral("  \n "));
    f.view->saveEdit();
    EXPECT_FALSE(f.view->editingMessageID().has_value());
    EXPECT_FALSE(bubble->editor());
    EXPECT_EQ(f.sends(), 0);

    f.view->startEdit(id);
    f.view->bubbleFor(id)->editor()->setPlainText(QStringLiteral("  word\n"));
    EXPECT_EQ(f.view->editText(), QStringLiteral("  word\n"));
    f.view->saveEdit();
    EXPECT_EQ(f.view->editText(), QStringLiteral("  word\n")); // kept after a save
    ASSERT_TRUE(waitUntil([&] { return f.sends() == 1; }));
    const auto it = f.gateway->state().lastParams.find(QStringLiteral("chat.send"));
    EXPECT_EQ(it->second.find(QStringLiteral("message"))->asString(), QStringLiteral("word"));

    f.view->startEdit(id);
    f.view->cancelEdit();
    EXPECT_TRUE(f.view->editText().isEmpty());
    EXPECT_FALSE(f.view->editingMessageID().has_value());
}

TEST(PanelChatView, CountModelLabelAndDrops)
{
    ViewFixture f;
    f.model->setInput(QString(100, QLatin1Char('a')));
    EXPECT_FALSE(f.view->characterCountLabel()->isVisibleTo(f.view.get()));
    f.model->setInput(QString(101, QLatin1Char('a')));
    EXPECT_TRUE(f.view->characterCountLabel()->isVisibleTo(f.view.get()));
    EXPECT_EQ(f.view->characterCountLabel()->text(), QStringLiteral("101"));
    EXPECT_EQ(f.view->composerText()->toPlainText(), QString(101, QLatin1Char('a')));

    ASSERT_TRUE(waitUntil([&] { return !f.model->modelChoices().isEmpty(); }));
    EXPECT_FALSE(f.view->modelButton()->text().isEmpty());
    EXPECT_EQ(f.view->modelButton()->menu()->actions().size(), f.model->modelChoices().size());

    QTemporaryDir dir;
    QStringList paths;
    for (const char *name : { "a.txt", "b.txt" }) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        paths << file.fileName();
    }
    QMimeData text;
    text.setText(QStringLiteral("just text"));
    EXPECT_FALSE(f.view->handleDrop(text));
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1]) });
    EXPECT_TRUE(f.view->handleDrop(files));
    ASSERT_TRUE(waitUntil([&] { return f.model->attachments().size() == 2; }));
    EXPECT_TRUE(f.view->attachmentStrip()->isVisibleTo(f.view.get()));
    // Spaces only with an attachment can be sent.
    f.model->setInput(QStringLiteral("   "));
    EXPECT_TRUE(f.view->sendButton()->isEnabled());

    // The file picker adds what was chosen.
    f.chosen = { QUrl::fromLocalFile(paths[0]) };
    ASSERT_TRUE(runVoidTask(f.view->openFilePicker()));
    ASSERT_TRUE(waitUntil([&] { return f.model->attachments().size() == 3; }));
}

// A new reply scrolls into view whole: the last bubble's bottom edge is inside the visible
// area once the list settled, also when its height is known only after the layout ran.
TEST(PanelChatView, ANewReplyScrollsIntoViewWhole)
{
    ViewFixture f;
    QList<VantrelChatMessage> history;
    for (int i = 0; i < 12; ++i) {
        history << message(QStringLiteral("user"), QStringLiteral("question %1").arg(i), 1797282300000.0 + i * 2);
        history << message(
            QStringLiteral("assistant"), QStringLiteral("answer %1 ").arg(i).repeated(30), 1797282300000.0 + i * 2 + 1);
    }
    f.seedHistory(history);
    QScrollBar *bar = f.view->messageScroll()->verticalScrollBar();
    const auto lastBubbleShowsWhole = [&] {
        const QList<PanelMessageBubble *> bubbles = f.view->bubbles();
        if (bubbles.isEmpty() || bar->maximum() <= 0)
            return false;
        QWidget *viewport = f.view->messageScroll()->viewport();
        const QRect last(bubbles.last()->mapTo(viewport, QPoint(0, 0)), bubbles.last()->size());
        return bar->value() == bar->maximum() && last.bottom() <= viewport->height();
    };
    ASSERT_TRUE(waitUntil(lastBubbleShowsWhole, 10000));

    // A long reply arrives by a reload, as a run's end brings it.
    history << message(QStringLiteral("user"), QStringLiteral("one more"), 1797282400000.0);
    history << message(
        QStringLiteral("assistant"), QStringLiteral("a long closing reply ").repeated(60), 1797282400001.0);
    f.seedHistory(history);
    EXPECT_TRUE(waitUntil(lastBubbleShowsWhole, 10000));

    // The user scrolling up keeps the place until the next message.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCoreApplication::processEvents();
    EXPECT_LT(bar->value(), bar->maximum());
}

// The panel paints its own background: its scroll areas (the messages, the composer's strip of
// attachments) and their viewports draw none.
TEST(PanelChatView, ScrollAreasLeaveTheBackgroundToThePanel)
{
    ViewFixture f;
    const QList<QScrollArea *> areas = f.view->findChildren<QScrollArea *>();
    ASSERT_GE(areas.size(), 2);
    EXPECT_TRUE(areas.contains(f.view->messageScroll()));
    for (QScrollArea *area : areas) {
        for (QWidget *widget : { static_cast<QWidget *>(area), area->viewport() }) {
            EXPECT_FALSE(widget->autoFillBackground());
            EXPECT_EQ(widget->palette().color(QPalette::Window).alpha(), 0);
            EXPECT_EQ(widget->palette().color(QPalette::Base).alpha(), 0);
        }
    }
}

// Thinking stays hidden in the panel as in the main chat; a reply of thinking alone draws no text.
TEST(PanelChatView, ThinkingBlocksStayHidden)
{
    ViewFixture f;
    f.seedHistory({ message(QStringLiteral("user"), QStringLiteral("what is 2+2?")),
        message(QStringLiteral("assistant"), QStringLiteral("<think>add two and two</think>It is 4.")) });
    ASSERT_EQ(f.view->bubbles().size(), 2);
    QStringList shown;
    for (QLabel *label : f.view->bubbles()[1]->findChildren<QLabel *>())
        shown << label->text();
    const QString all = shown.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("It is 4."))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("add two"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("think"))) << all.toStdString();
}

TEST(WebChatPanelWindow, ToolbarNewChatAndOpenFullWindow)
{
    test::IsolatedEnvironment isolated;
    const QString token = QStringLiteral("test-token");
    std::unique_ptr<DevGateway> gateway(DevGateway::start(0, token, QString()));
    auto connection = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });
    QStringList opened;
    QRect freeArea(100, 50, 1000, 800);
    WebChatHostWindowController::Dependencies deps;
    deps.defaults = std::make_shared<UserDefaults>();
    deps.makeWindow = WebChatPanel::factory([&opened, &freeArea] {
        WebChatPanel::Options options;
        options.availableArea = [&freeArea] { return std::optional<QRect>(freeArea); };
        options.openInMainWindow = [&opened](const QString &key) { opened << key; };
        options.nowMs = [] { return qint64(1700000000123); };
        options.environment.playSendSound = [] {};
        return options;
    });
    WebChatHostWindowController controller(
        QStringLiteral("main"), std::make_shared<MacGatewayChatTransport>(*connection), std::move(deps));
    // Before the controller goes, the channel fails its waiters, so the history loads finish.
    const auto shutdown = qScopeGuard([&connection] { runVoidTask(connection->shutdown()); });
    auto *panel = dynamic_cast<WebChatPanel *>(controller.window());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    QList<bool> visibility;
    QObject::connect(&controller, &WebChatHostWindowController::visibilityChanged, &controller,
        [&visibility](bool visible) { visibility << visible; });
    controller.presentAnchored();
    EXPECT_TRUE(panel->isVisible());
    // Slides 8 pixels down into the centre while fading in.
    ASSERT_TRUE(waitUntil([&] { return !panel->isAnimating(); }));
    EXPECT_EQ(panel->geometry(), QRect(380, 150, 440, 600));
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
    controller.presentAnchored(); // already visible: no replay, still reported
    EXPECT_FALSE(panel->isAnimating());
    EXPECT_EQ(visibility, (QList<bool> { true, true }));

    panel->newChatButton()->click();
    EXPECT_EQ(controller.viewModel()->sessionKey(), QStringLiteral("chat-1700000000123"));
    panel->openFullWindowButton()->click();
    EXPECT_EQ(opened, QStringList { QStringLiteral("chat-1700000000123") });
    EXPECT_FALSE(panel->isVisible());
    controller.presentAnchored();
    panel->closeButton()->click();
    EXPECT_FALSE(panel->isVisible());

    // A laptop at 125 % below a panel's strip: as tall as the free area, and clear of the strip
    // from its first frame on.
    freeArea = QRect(0, 19, 1093, 595);
    controller.presentAnchored();
    EXPECT_GE(panel->geometry().top(), freeArea.top());
    ASSERT_TRUE(waitUntil([&] { return !panel->isAnimating(); }));
    EXPECT_EQ(panel->geometry(), QRect(326, 19, 440, 595));
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
}

} // namespace PanelChatViewTests
