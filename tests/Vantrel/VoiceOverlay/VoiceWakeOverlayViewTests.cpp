// The voice transcript panel's views, offscreen: which transcript area shows, the send and
// close buttons, keys of the editable transcript, and the real window's present and fade.

#include "Vantrel/VoiceOverlay/VoiceSessionCoordinator.h"
#include "Vantrel/VoiceOverlay/Widgets/VoiceOverlayTextViews.h"
#include "Vantrel/VoiceOverlay/Widgets/VoiceWakeOverlayView.h"
#include "Vantrel/VoiceOverlay/Widgets/VoiceWakeOverlayWindow.h"

#include "TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

using Source = VoiceWakeOverlayController::Source;

struct VoiceWakeOverlayViewHarness
{
    std::shared_ptr<ManualVoiceWakeClock> clock = std::make_shared<ManualVoiceWakeClock>();
    QStringList sent;
    int refreshes = 0;
    std::unique_ptr<VoiceWakeOverlayController> overlay;
    std::unique_ptr<VoiceSessionCoordinator> coordinator;

    VoiceWakeOverlayViewHarness()
    {
        VoiceWakeOverlayController::Dependencies deps;
        deps.clock = clock;
        deps.visibleFrame = [] { return std::optional<QRect>(QRect(0, 0, 1280, 800)); };
        overlay = std::make_unique<VoiceWakeOverlayController>(std::move(deps), &VoiceWakeOverlayWindow::make);
        VoiceSessionCoordinator::Dependencies sessionDeps;
        sessionDeps.showPanelWithMessage = [this](const QString &message, double, const auto &) { sent << message; };
        sessionDeps.refreshRuntime = [this] { ++refreshes; };
        coordinator = std::make_unique<VoiceSessionCoordinator>(*overlay, std::move(sessionDeps));
    }
    ~VoiceWakeOverlayViewHarness()
    {
        coordinator.reset();
        overlay.reset();
    }

    VoiceWakeOverlayWindow *window() const { return static_cast<VoiceWakeOverlayWindow *>(overlay->panel()); }
    VoiceWakeOverlayView *view() const { return window()->view(); }
    QUuid start(VoiceSessionCoordinator::Source source, const QString &text = {})
    {
        return coordinator->startSession(source, text, std::nullopt, true);
    }
};

void press(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(VoiceWakeOverlayView, ListeningPromptOnlyForASilentPushToTalkCapture)
{
    const QString prompt = QStringLiteral("Listening\u2026 Speak now.");
    const struct
    {
        std::optional<Source> source;
        QString text;
        bool isFinal;
        bool expected;
    } cases[] = {
        { Source::pushToTalk, QString(), false, true },
        { Source::pushToTalk, QStringLiteral(" \n "), false, true },
        { Source::pushToTalk, QStringLiteral(" a"), false, false },
        { Source::pushToTalk, QString(), true, false },
        { Source::wakeWord, QString(), false, false },
        { std::nullopt, QString(), false, false },
    };
    for (const auto &c : cases) {
        const auto got = VoiceWakeOverlayView::listeningPrompt(c.source, c.text, c.isFinal);
        EXPECT_EQ(got.has_value(), c.expected);
        if (got) {
            EXPECT_EQ(*got, prompt);
        }
    }
}

TEST(VoiceWakeOverlayView, AreasButtonsAndLevel)
{
    VoiceWakeOverlayViewHarness h;
    const auto token = h.start(VoiceSessionCoordinator::Source::pushToTalk);
    ASSERT_TRUE(h.window());
    QWidget *window = h.window()->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(h.view()->area(), VoiceWakeOverlayView::Area::placeholder);
    EXPECT_FALSE(h.view()->isCloseShown());

    h.coordinator->updatePartial(token, QStringLiteral("<b>open</b> mail"), std::nullopt);
    EXPECT_FALSE(h.view()->sendButton()->isEnabled()); // partial: not sendable yet
    EXPECT_EQ(h.view()->area(), VoiceWakeOverlayView::Area::display);
    EXPECT_EQ(h.view()->label()->text(), QStringLiteral("<b>open</b> mail"));
    EXPECT_EQ(h.view()->label()->textFormat(), Qt::PlainText);

    h.coordinator->updateLevel(token, 1.7);
    EXPECT_TRUE(test::waitUntil([&] { return h.view()->sendButton()->shownLevel() == 1.0; }));
    h.clock->advance(0.1);
    h.coordinator->updateLevel(token, -0.3);
    EXPECT_TRUE(test::waitUntil([&] { return h.view()->sendButton()->shownLevel() == 0.0; }));

    h.coordinator->finalize(token, QStringLiteral("open mail"), VoiceWakeChime::none(), std::nullopt);
    EXPECT_TRUE(h.view()->sendButton()->isEnabled());
    h.view()->setHovering(true);
    EXPECT_TRUE(h.view()->isCloseShown());
    h.view()->setHovering(false);
    QTest::qWait(0);
    EXPECT_FALSE(h.view()->isCloseShown());

    h.view()->sendButton()->click();
    EXPECT_TRUE(h.view()->sendButton()->isSending());
    EXPECT_FALSE(h.view()->sendButton()->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_EQ(h.sent, QStringList { QStringLiteral("open mail") });

    // The send tick fades the panel out; when it is gone the session ends.
    h.clock->advance(0.3);
    EXPECT_TRUE(test::waitUntil([&] { return !h.overlay->model().isVisible; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(h.coordinator->session());
    EXPECT_TRUE(test::waitUntil([&] { return h.refreshes == 1; }));
}

TEST(VoiceWakeOverlayView, WakeWordSessionWithoutTextShowsAnEmptyTranscript)
{
    VoiceWakeOverlayViewHarness h;
    h.start(VoiceSessionCoordinator::Source::wakeWord);
    EXPECT_EQ(h.view()->area(), VoiceWakeOverlayView::Area::display);
    EXPECT_TRUE(h.view()->label()->text().isEmpty());
}

TEST(VoiceWakeOverlayView, EditingKeys)
{
    VoiceWakeOverlayViewHarness h;
    const auto token = h.start(VoiceSessionCoordinator::Source::wakeWord, QStringLiteral("open"));
    h.coordinator->finalize(token, QStringLiteral("open mail"), VoiceWakeChime::none(), 5.0);

    // A tap on the transcript starts editing and stops the auto-send.
    QTest::mouseClick(h.view()->label(), Qt::LeftButton);
    EXPECT_TRUE(h.overlay->model().isEditing);
    EXPECT_FALSE(h.overlay->isAutoSendPending());
    EXPECT_EQ(h.view()->area(), VoiceWakeOverlayView::Area::editing);
    EXPECT_TRUE(h.view()->isCloseShown());
    TranscriptTextView *text = h.view()->textView();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("open mail"));

    // Typing (with focus) reaches the model; Shift+Return is a line break.
    text->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return text->hasFocus(); }));
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QStringLiteral(" now"));
    press(text, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(text, QStringLiteral("please"));
    EXPECT_EQ(h.overlay->model().text, QStringLiteral("open mail now\nplease"));
    // A new model text does not overwrite what the user is typing.
    text->setAttributed(VoiceOverlayText::plain(QStringLiteral("other")));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("open mail now\nplease"));

    // Return sends.
    press(text, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.sent, QStringList { QStringLiteral("open mail now\nplease") });
}

TEST(VoiceWakeOverlayView, EscapeCancelsAndDismisses)
{
    VoiceWakeOverlayViewHarness h;
    const auto token = h.start(VoiceSessionCoordinator::Source::wakeWord, QStringLiteral("open"));
    h.coordinator->finalize(token, QStringLiteral("open mail"), VoiceWakeChime::none(), std::nullopt);
    h.overlay->userBeganEditing();
    ASSERT_EQ(h.view()->area(), VoiceWakeOverlayView::Area::editing);
    press(h.view()->textView(), Qt::Key_Escape);
    EXPECT_FALSE(h.overlay->model().isEditing);
    EXPECT_TRUE(h.window()->isFading());
    EXPECT_TRUE(test::waitUntil([&] { return !h.overlay->model().isVisible; }));
    EXPECT_TRUE(h.sent.isEmpty());
    EXPECT_FALSE(h.coordinator->session());
}

TEST(VoiceWakeOverlayView, ANewSessionDuringTheFadeShowsThePanelAgain)
{
    VoiceWakeOverlayViewHarness h;
    const auto first = h.start(VoiceSessionCoordinator::Source::wakeWord, QStringLiteral("one"));
    h.coordinator->dismiss(first, VoiceWakeOverlayController::DismissReason::explicitDismiss,
        VoiceWakeOverlayController::SendOutcome::empty);
    ASSERT_TRUE(h.window()->isFading());
    const auto second = h.start(VoiceSessionCoordinator::Source::wakeWord, QStringLiteral("two"));
    EXPECT_FALSE(h.window()->isFading());
    EXPECT_TRUE(test::waitUntil([&] { return h.window()->window()->windowOpacity() > 0.99; }));
    EXPECT_TRUE(h.window()->window()->isVisible());
    EXPECT_EQ(h.overlay->activeToken(), second);
    EXPECT_EQ(h.view()->label()->text(), QStringLiteral("two"));
}
