// The first chat: the opening message that starts the agent's first-run ritual (sent once, only
// into an empty session, after the history has loaded or the waiting is over), and the page
// in the window: in the order only while the workspace needs its ritual, the chat in its
// onboarding style without session switcher or microphone, the conversation kept across visits,
// and its composer's focus ring shown whole where the page scrolls.
#include "Vantrel/Chat/Widgets/ChatComposer.h"
#include "Vantrel/Chat/Widgets/VantrelChatView.h"
#include "Vantrel/Onboarding/OnboardingChatKickoff.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChatPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWindow.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"
#include "Vantrel/Support/Widgets/FocusInView.h"

#include "../../VantrelChatUI/Model/ChatTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

namespace OnboardingChatTests {

using namespace vantrel;
using namespace vantrel::chat;
using namespace vantrel::chat::test;
using protocol::AnyCodable;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;
namespace P = OnboardingPage;

namespace {

OnboardingChatKickoff::Options quick(int maxWaits = 20)
{
    OnboardingChatKickoff::Options options;
    options.pollInterval = std::chrono::milliseconds(5);
    options.maxWaits = maxWaits;
    return options;
}

} // namespace

TEST(OnboardingChat, OpeningMessageNamesTheRitualAndTheSoulSite)
{
    const QString message = OnboardingChatKickoff::openingMessage();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Hi! I just installed Vantrel and you\u2019re my brand-new agent. "
                                                  "Please start the first-run ritual from BOOTSTRAP.md")));
    EXPECT_TRUE(message.contains(QStringLiteral("before we talk about Telegram, visit soul.vantrel.ai with me to "
                                                "craft SOUL.md: ask what matters to me")));
    EXPECT_TRUE(message.endsWith(QStringLiteral("(web-only, iOS app, or Telegram).")));
    EXPECT_FALSE(message.contains(QLatin1Char('\n')));
}

TEST(OnboardingChat, EmptySessionGetsTheOpeningMessage)
{
    auto transport = std::make_shared<FakeChatTransport>();
    VantrelChatViewModel model(QString::fromLatin1(OnboardingChatKickoff::sessionKey), transport);
    ASSERT_TRUE(runVoidTask(OnboardingChatKickoff::run(model, quick())));
    ASSERT_TRUE(waitUntil([&] { return transport->sends.size() == 1; }));
    EXPECT_EQ(transport->sends.at(0).sessionKey, QStringLiteral("onboarding"));
    EXPECT_EQ(transport->sends.at(0).message, OnboardingChatKickoff::openingMessage());
    EXPECT_EQ(transport->callCount(QStringLiteral("history:onboarding")), 1);
}

TEST(OnboardingChat, SessionWithMessagesGetsNothing)
{
    auto transport = std::make_shared<FakeChatTransport>();
    transport->onHistory = [](QString key) -> QCoro::Task<VantrelChatHistoryPayload> {
        co_return history(key, { R"({"role":"assistant","content":"Hello again"})" });
    };
    VantrelChatViewModel model(QStringLiteral("onboarding"), transport);
    ASSERT_TRUE(runVoidTask(OnboardingChatKickoff::run(model, quick())));
    EXPECT_EQ(model.messages().size(), 1);
    EXPECT_TRUE(transport->sends.isEmpty());
}

TEST(OnboardingChat, WaitsForTheHistoryButNotForever)
{
    // The history arrives during the waits: it decides.
    {
        auto transport = std::make_shared<FakeChatTransport>();
        ChatSignalGate gate;
        transport->onHistory = [&gate](QString key) {
            return after<VantrelChatHistoryPayload>(&gate, history(key, { R"({"role":"user","content":"hi"})" }));
        };
        VantrelChatViewModel model(QStringLiteral("onboarding"), transport);
        auto run = OnboardingChatKickoff::run(model, quick());
        EXPECT_TRUE(model.isLoading());
        gate.open();
        ASSERT_TRUE(runVoidTask(std::move(run)));
        EXPECT_TRUE(transport->sends.isEmpty());
    }
    // Still loading after the last wait: the message goes out all the same.
    {
        auto transport = std::make_shared<FakeChatTransport>();
        ChatSignalGate never;
        transport->onHistory
            = [&never](QString key) { return after<VantrelChatHistoryPayload>(&never, history(key, {})); };
        VantrelChatViewModel model(QStringLiteral("onboarding"), transport);
        ASSERT_TRUE(runVoidTask(OnboardingChatKickoff::run(model, quick(3))));
        EXPECT_TRUE(model.isLoading());
        // Handed to the chat: in the composer until the send takes it.
        EXPECT_TRUE(waitUntil([&] {
            return model.input() == OnboardingChatKickoff::openingMessage()
                || (transport->sends.size() == 1
                    && transport->sends.at(0).message == OnboardingChatKickoff::openingMessage());
        }));
        // The gate resumes its waiter through a queued signal, delivered before the gate goes.
        never.open();
        QCoreApplication::sendPostedEvents();
    }
}

TEST(OnboardingChat, ModelGoneMeanwhileEndsQuietly)
{
    auto transport = std::make_shared<FakeChatTransport>();
    ChatSignalGate never;
    transport->onHistory = [&never](QString key) { return after<VantrelChatHistoryPayload>(&never, history(key, {})); };
    auto model = std::make_unique<VantrelChatViewModel>(QStringLiteral("onboarding"), transport);
    auto run = OnboardingChatKickoff::run(*model, quick());
    model.reset();
    EXPECT_TRUE(runVoidTask(std::move(run)));
    EXPECT_TRUE(transport->sends.isEmpty());
    // The gate resumes its waiter through a queued signal, delivered before the gate goes.
    never.open();
    QCoreApplication::sendPostedEvents();
}

namespace {

// A window in local mode over a fresh workspace (so it needs its first-run ritual), whose wizard
// is already done, with the first chat over a fake transport.
struct ChatWindowRig
{
    QTemporaryDir folder;
    ConnectionMode mode = ConnectionMode::local;
    std::shared_ptr<FakeChatTransport> transport = std::make_shared<FakeChatTransport>();
    std::unique_ptr<OnboardingWindow> window;

    ChatWindowRig()
    {
        OnboardingWindow::Dependencies d;
        d.flow.connectionMode = [this] { return mode; };
        d.flow.isSignedIn = [] { return true; };
        d.flow.wizard.request = [](QString, AnyCodable::Object) -> QCoro::Task<QByteArray> {
            co_return QByteArray(R"({"sessionId":"s","done":true})");
        };
        d.flow.wizard.activateLocalGateway = [] {};
        d.flow.wizard.waitForGatewayReady = [](double) -> QCoro::Task<bool> { co_return true; };
        d.flow.wizard.loadConfig = [] { return AnyCodable::Object {}; };
        d.workspace.loadConfig = []() -> QCoro::Task<AnyCodable::Object> { co_return AnyCodable::Object {}; };
        d.workspace.saveConfig = [](AnyCodable::Object) -> QCoro::Task<void> { co_return; };
        d.workspace.defaultFolder = [this] { return folder.filePath(QStringLiteral("workspace")); };
        d.workspace.connectionMode = [this] { return mode; };
        d.chatTransport = transport;
        d.kickoff = quick();
        window = std::make_unique<OnboardingWindow>(std::move(d));
    }
    OnboardingFlow &flow() { return window->flow(); }
};

} // namespace

TEST(OnboardingChat, PageSendsTheOpeningMessageOnceAndKeepsTheConversation)
{
    ChatWindowRig rig;
    rig.window->show();
    ASSERT_TRUE(waitUntil([&] { return rig.flow().activeOrder().contains(P::chat); }));
    const qsizetype position = rig.flow().activeOrder().indexOf(P::chat);
    auto *page = qobject_cast<OnboardingChatPage *>(rig.window->view()->pageWidget(P::chat));
    ASSERT_TRUE(page);
    // Its own frame, the paging area's size: no scrolling page frame around the chat.
    EXPECT_EQ(page->size(), rig.window->view()->pageViewport()->size());
    EXPECT_EQ(page->width(), 630);
    EXPECT_LE(page->height(), 640);
    EXPECT_FALSE(page->parentWidget()->inherits("QScrollArea"));
    const VantrelChatViewOptions &options = page->chatView()->options();
    EXPECT_EQ(options.style, ChatViewStyle::onboarding);
    EXPECT_FALSE(options.showsSessionSwitcher);
    EXPECT_FALSE(options.onMicTap);
    EXPECT_EQ(rig.window->onboardingChatModel()->sessionKey(), QStringLiteral("onboarding"));
    EXPECT_TRUE(rig.transport->sends.isEmpty());

    rig.flow().selectPosition(int(position));
    ASSERT_TRUE(waitUntil([&] { return rig.transport->sends.size() == 1; }));
    EXPECT_EQ(rig.transport->sends.at(0).message, OnboardingChatKickoff::openingMessage());
    // Away and back: the same conversation, nothing sent again.
    rig.flow().handleBack();
    rig.flow().handleNext();
    EXPECT_EQ(rig.flow().activePage(), P::chat);
    vantrel::test::runPastArmedTimers({ rig.window.get() });
    EXPECT_EQ(rig.transport->sends.size(), 1);
    EXPECT_EQ(qobject_cast<OnboardingChatPage *>(rig.window->view()->pageWidget(P::chat)), page);
}

TEST(OnboardingChat, NotInTheOrderOutsideLocalMode)
{
    ChatWindowRig rig;
    rig.mode = ConnectionMode::remote;
    rig.flow().connectionModeDidChange();
    rig.window->show();
    vantrel::test::runPastArmedTimers({ rig.window.get() });
    EXPECT_FALSE(rig.flow().activeOrder().contains(P::chat));
    EXPECT_EQ(rig.window->view()->pageWidget(P::chat), nullptr);
    EXPECT_TRUE(rig.transport->sends.isEmpty());
}

// Where the window leaves the page its height only the chat scrolls; at the window's least height
// the page scrolls as a whole and the composer stays whole rather than squeezed.
TEST(OnboardingChat, OnAShortWindowThePageScrollsAndTheComposerStaysWhole)
{
    ChatWindowRig rig;
    rig.window->show();
    ASSERT_TRUE(waitUntil([&] { return rig.flow().activeOrder().contains(P::chat); }));
    auto *page = qobject_cast<OnboardingChatPage *>(rig.window->view()->pageWidget(P::chat));
    ASSERT_TRUE(page);
    auto *frame = page->findChild<QScrollArea *>(QStringLiteral("onboardingPageScroll"));
    ASSERT_TRUE(frame);
    rig.flow().selectPosition(int(rig.flow().activeOrder().indexOf(P::chat)));
    QWidget *composer = page->chatView()->composer();
    for (const int height : { OnboardingChrome::windowHeight, OnboardingView::minimumHeight }) {
        SCOPED_TRACE(height);
        rig.window->setFixedSize(rig.window->width(), height);
        const bool fits = height == OnboardingChrome::windowHeight;
        EXPECT_TRUE(waitUntil([&] { return (frame->verticalScrollBar()->maximum() == 0) == fits; }))
            << frame->verticalScrollBar()->maximum();
        EXPECT_GE(composer->height(), composer->sizeHint().height());
    }
}

// A window too short for the page: the page scrolls, the composer at its foot partly below the
// view with its caret line in view. Tab to the composer brings it into the page's view with the
// focus ring's band around it, and the ring drawn there is not cut by the view's edge.
TEST(OnboardingChat, TheComposersRingShowsWholeWhereThePageScrolls)
{
    AppControlsStyle::install();
    FocusInView::install();
    ChatWindowRig rig;
    rig.window->show();
    ASSERT_TRUE(waitUntil([&] { return rig.flow().activeOrder().contains(P::chat); }));
    rig.flow().selectPosition(int(rig.flow().activeOrder().indexOf(P::chat)));
    // At the window's least height, where the page scrolls as a whole (once the window has
    // fitted itself to this screen).
    vantrel::test::runPastArmedTimers({ rig.window.get() });
    rig.window->setFixedSize(rig.window->width(), OnboardingView::minimumHeight);
    auto *page = qobject_cast<OnboardingChatPage *>(rig.window->view()->pageWidget(P::chat));
    ASSERT_TRUE(page);
    auto *composer = page->findChild<ChatComposerTextEdit *>();
    ASSERT_TRUE(composer);
    // The page's own frame, which scrolls the page as a whole on a window too short for it.
    auto *area = page->findChild<QScrollArea *>(QStringLiteral("onboardingPageScroll"));
    ASSERT_TRUE(area);
    QWidget *view = area->viewport();
    const auto boxInView = [&](int h, int v) {
        return QRect(composer->mapTo(view, QPoint(0, 0)), composer->size()).adjusted(-h, -v, h, v);
    };
    // The page has slid into view and scrolls.
    ASSERT_TRUE(waitUntil([&] {
        const QRect box = boxInView(0, 0);
        return composer->isVisible() && area->verticalScrollBar()->maximum() > 0 && box.left() >= 0
            && box.right() < view->width();
    }));
    rig.window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return rig.window->isActiveWindow(); }));
    QWidget *before = composer->previousInFocusChain();
    while (
        before != composer && !(before->isVisible() && before->isEnabled() && (before->focusPolicy() & Qt::TabFocus)))
        before = before->previousInFocusChain();
    ASSERT_NE(before, composer);
    before->setFocus(Qt::OtherFocusReason);
    // Scrolled as a short screen may show the page: the composer's caret line in view, its foot
    // a few pixels below the view's.
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(bar->value() + boxInView(0, 0).bottom() - view->height() - 3);
    QCoreApplication::processEvents();
    ASSERT_GT(boxInView(0, 0).bottom(), view->rect().bottom())
        << bar->value() << "/" << bar->maximum() << " " << boxInView(0, 0).y() << " "
        << before->metaObject()->className();
    const QRect caret = composer->cursorRect().translated(composer->viewport()->mapTo(view, QPoint(0, 0)));
    ASSERT_TRUE(view->rect().contains(caret));

    QTest::keyClick(before, Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), composer);
    const int h = composer->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, composer);
    const int v = composer->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, composer);
    EXPECT_TRUE(view->rect().contains(boxInView(h, v)))
        << "composer with its ring at " << boxInView(h, v).x() << "," << boxInView(h, v).y() << " "
        << boxInView(h, v).width() << "x" << boxInView(h, v).height() << " in a view of " << view->width() << "x"
        << view->height() << " window " << rig.window->width();
    QFocusFrame *ring = nullptr;
    for (QFocusFrame *frame : rig.window->findChildren<QFocusFrame *>()) {
        if (frame->isVisible())
            ring = frame;
    }
    ASSERT_TRUE(ring);
    ASSERT_TRUE(ring->parentWidget());
    EXPECT_TRUE(ring->parentWidget()->rect().contains(ring->geometry()));
}

} // namespace OnboardingChatTests
