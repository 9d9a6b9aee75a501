// The home view's grid (offscreen): its squares' rounds and mask; a frame draws only the squares
// that changed, and nothing again where the cards hide the grid, so the cards' contents (the
// composer's text, its buttons) are not drawn with each frame; and what the screen shows after
// many frames is exactly what drawing the view afresh shows.
#include "DevGateway.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/MainWindow/Widgets/VantrelGridPattern.h"
#include "Vantrel/MainWindow/Widgets/VantrelHomeView.h"
#include "Vantrel/Support/Widgets/OpaqueCardRegion.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "FrameChecks.h"
#include "TestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::devgateway::DevGateway;

namespace HomeViewFrameTests {

// A chat over the development gateway for the view to observe.
struct ChatOverLoopback
{
    ChatOverLoopback()
        : gateway(DevGateway::start(0, QStringLiteral("t"), QString()))
    {
        connection
            = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), QStringLiteral("t"), std::nullopt });
        chat::VantrelChatViewModel::Options options;
        options.readinessRetryDelayMs = 10;
        model = std::make_unique<chat::VantrelChatViewModel>(QStringLiteral("agent:main:main"),
            std::make_shared<MacGatewayChatTransport>(*connection), std::nullopt,
            std::function<void(const QString &)>(), options);
    }
    ~ChatOverLoopback() { test::runVoidTask(connection->shutdown()); }

    // The chat's first load is done and so are the fetches it leaves running (sessions, models),
    // which change the model button: a test that counts paints starts after them. A request sent
    // after both is answered after both, on the same connection.
    bool settled()
    {
        const auto fetchesSent = [&] {
            const QStringList methods = gateway->receivedMethods();
            return methods.contains(QStringLiteral("sessions.list")) && methods.contains(QStringLiteral("models.list"));
        };
        if (!test::waitUntil([&] { return model->hasBootstrapped() && !model->isLoading() && fetchesSent(); }))
            return false;
        if (!test::runVoidTask(connection->requestVoid(GatewayMethod::health)))
            return false;
        QCoreApplication::processEvents();
        return !model->modelChoices().isEmpty();
    }

    test::IsolatedEnvironment isolated;
    std::unique_ptr<DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<chat::VantrelChatViewModel> model;
};

// The home view over that chat at a fixed time, with the caret's blink off (a blinking caret
// would draw the text area on its own).
struct StillHome
{
    StillHome()
    {
        home.setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(18, 30)); });
    }
    ~StillHome() { QApplication::setCursorFlashTime(flashTime); }

    ChatOverLoopback chat;
    const int flashTime = QApplication::cursorFlashTime();
    const bool caretStopped = (QApplication::setCursorFlashTime(0), true);
    VantrelHomeView home { *chat.model, [](const QString &) {} };
};

} // namespace HomeViewFrameTests

using namespace HomeViewFrameTests;

TEST(VantrelHomeViewFrames, GridFramesLeaveWhatTheCardsHideAlone)
{
    StillHome still;
    ChatOverLoopback &chat = still.chat;
    VantrelHomeView &home = still.home;
    double now = 0;
    VantrelGridPattern *grid = home.gridPattern();
    grid->setClock([&] { return now; });
    home.resize(900, 700);
    home.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home));
    // The chat's first load changes the model label and the status line; frames are counted after.
    ASSERT_TRUE(chat.settled());

    QWidget *card = home.composerCard();
    const auto boxOf = [&](const QWidget *w) { return QRect(w->mapTo(&home, QPoint(0, 0)), w->size()); };
    QRegion hidden = OpaqueCardRegion::inside(boxOf(card), 16);
    for (const QToolButton *action : home.quickActionCards())
        hidden += OpaqueCardRegion::inside(boxOf(action), 12);

    PaintRecorder recorder;
    const QList<QWidget *> onTheComposer { home.textArea()->viewport(), home.textArea(), home.modelButton(),
        home.attachButton(), home.sendButton() };
    for (QWidget *w : onTheComposer)
        recorder.watch(w);
    recorder.watch(card);
    for (QToolButton *action : home.quickActionCards())
        recorder.watch(action);
    recorder.watch(grid);
    recorder.watch(&home);

    // Nine seconds of frames at the grid's own pace: every square through two rounds.
    int squaresUnderCards = 0;
    for (now = 0; now < 9.0; now += 0.1) {
        grid->advance();
        QCoreApplication::processEvents();
        for (int k = 0; k < 30; ++k) {
            const QRect cell(grid->squareCell(k) * 40, QSize(40, 40));
            if (grid->squareOpacity(k) > 0 && hidden.intersects(cell))
                ++squaresUnderCards;
        }
    }
    // Squares did fade under the cards (30 squares in about 400 cells, a quarter of them under
    // cards, twice over): the frames had something to leave out.
    EXPECT_GT(squaresUnderCards, 0);
    EXPECT_GT(recorder.paints[grid], 0);
    // The grid paints the view's background itself: the view is not drawn again under it.
    EXPECT_EQ(recorder.paints[&home], 0);
    for (QWidget *w : onTheComposer)
        EXPECT_EQ(recorder.paints[w], 0) << w->metaObject()->className();
    // A card is drawn again only along its edge, where the grid shows through.
    const auto inHome = [&](QWidget *w) { return recorder.drawn[w].translated(w->mapTo(&home, QPoint(0, 0))); };
    EXPECT_TRUE((inHome(card) & hidden).isEmpty());
    for (QToolButton *action : home.quickActionCards())
        EXPECT_TRUE((inHome(action) & hidden).isEmpty()) << action->text().toStdString();
    EXPECT_TRUE((recorder.drawn[grid] & hidden).isEmpty());

    // What the frames left on screen is the view as drawn afresh now.
    const QImage onScreen = asRgb(home.screen()->grabWindow(home.winId()));
    const QImage afresh = asRgb(home.grab());
    ASSERT_EQ(onScreen.size(), afresh.size());
    EXPECT_TRUE(onScreen == afresh);
}

// A frame draws nothing where the owner says content above hides the pattern.
TEST(VantrelGridPattern, DrawsNothingWhereItIsCovered)
{
    double now = 0;
    VantrelGridPattern pattern(40, 30, 0.12, 4);
    pattern.setClock([&] { return now; });
    const QRegion covered = QRegion(300, 250, 600, 400) - QRegion(590, 440, 20, 20);
    pattern.setCoveredRegion([&] { return covered; });
    pattern.resize(1200, 900);
    pattern.show();
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    recorder.watch(&pattern);
    for (now = 0; now < 9.0; now += 0.1) {
        pattern.advance();
        QCoreApplication::processEvents();
    }
    EXPECT_GT(recorder.paints[&pattern], 0);
    EXPECT_TRUE((recorder.drawn[&pattern] & covered).isEmpty());
}

// A card drawn again only in part (a square's change at its edge) looks as drawn whole: what it
// leaves out of a partial paint is only what lies outside that part.
TEST(VantrelHomeViewFrames, ACardDrawnInPartLooksAsDrawnWhole)
{
    StillHome still;
    ChatOverLoopback &chat = still.chat;
    VantrelHomeView &home = still.home;
    home.gridPattern()->setClock([] { return 0.0; }); // no square shows
    home.resize(900, 700);
    home.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home));
    ASSERT_TRUE(chat.settled());
    QToolButton *card = home.quickActionCards().at(2);
    const QRect box(card->mapTo(&home, QPoint(0, 0)), card->size());
    const int mid = box.height() / 2;
    struct Part
    {
        const char *what;
        QRect rect; // in the card
    };
    const Part parts[] = {
        { "a column through the text", QRect(60, 0, 1, box.height()) },
        { "a row through icon and text", QRect(0, mid, box.width(), 1) },
        { "the icon's corner", QRect(10, mid - 8, 3, 3) },
        { "the text's last letters", QRect(box.width() - 60, mid - 2, 4, 4) },
        { "a corner only", QRect(0, 0, 6, 6) },
    };
    for (const Part &part : parts) {
        card->update(); // whole, as drawn afresh
        QCoreApplication::processEvents();
        // The grid under the card paints the part over first, so whatever the card leaves out
        // of it would show.
        card->update(part.rect);
        QCoreApplication::processEvents();
        const QImage onScreen = asRgb(home.screen()->grabWindow(home.winId())).copy(box);
        const QImage afresh = asRgb(home.grab()).copy(box);
        EXPECT_TRUE(onScreen == afresh) << part.what;
    }
}

TEST(VantrelGridPattern, CellsRoundsAndMask)
{
    EXPECT_EQ(VantrelGridPattern::cellCount(100, 40), 3);
    EXPECT_EQ(VantrelGridPattern::cellCount(30, 40), 1);
    EXPECT_DOUBLE_EQ(VantrelGridPattern::roundOpacity(0, 0.12, 4), 0);
    EXPECT_DOUBLE_EQ(VantrelGridPattern::roundOpacity(2, 0.12, 4), 0.12); // fully visible at the middle
    EXPECT_DOUBLE_EQ(VantrelGridPattern::roundOpacity(4, 0.12, 4), 0);
    EXPECT_DOUBLE_EQ(VantrelGridPattern::roundOpacity(4.2, 0.12, 4), 0);
    EXPECT_DOUBLE_EQ(VantrelGridPattern::maskAt(10), 1);
    EXPECT_DOUBLE_EQ(VantrelGridPattern::maskAt(400), 0);

    double now = 0;
    VantrelGridPattern pattern(40, 3, 0.12, 4);
    pattern.setClock([&] { return now; });
    pattern.resize(100, 30);
    pattern.show();
    EXPECT_TRUE(pattern.isAnimating());
    EXPECT_EQ(pattern.columns(), 3);
    EXPECT_EQ(pattern.rows(), 1);
    now = 2.0;
    pattern.advance();
    EXPECT_DOUBLE_EQ(pattern.squareOpacity(0), 0.12);
    EXPECT_LT(pattern.squareOpacity(2), 0.12); // started 0.3 s later
    EXPECT_GT(pattern.squareOpacity(2), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(pattern.squareCell(k).y(), 0);
        EXPECT_LT(pattern.squareCell(k).x(), 3);
    }
    now = 4.1; // between rounds: invisible
    pattern.advance();
    EXPECT_DOUBLE_EQ(pattern.squareOpacity(0), 0);
    pattern.hide();
    EXPECT_FALSE(pattern.isAnimating());
}

// A frame draws only the squares whose colour changed on screen: nothing when the clock stands
// still, and never more than the squares' cells when it moves.
TEST(VantrelGridPattern, FramesDrawOnlyTheSquaresThatChanged)
{
    struct PaintCounter : QObject
    {
        int paints = 0;
        qint64 area = 0;
        double farthest = 0; // from the centre, of a drawn part's centre
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                ++paints;
                for (const QRect &r : static_cast<QPaintEvent *>(event)->region()) {
                    area += qint64(r.width()) * r.height();
                    const QPointF d = QRectF(r).center() - QPointF(600, 450);
                    farthest = std::max(farthest, std::hypot(d.x(), d.y()));
                }
            }
            return false;
        }
    };
    double now = 0;
    VantrelGridPattern pattern(40, 30, 0.12, 4);
    pattern.setClock([&] { return now; });
    pattern.resize(1200, 900);
    pattern.show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    pattern.installEventFilter(&counter);
    for (const double t : { 1.0, 1.0, 1.0 }) {
        now = t;
        pattern.advance();
        QCoreApplication::processEvents();
    }
    const int afterFirstFrame = counter.paints;
    now = 1.0; // the same moment again: nothing changed
    pattern.advance();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, afterFirstFrame);
    for (double t = 1.0; t < 9.0; t += 0.033) {
        now = t;
        counter.area = 0;
        pattern.advance();
        QCoreApplication::processEvents();
        // Thirty squares of 40 x 40, each at most twice (the cell it left and the one it took).
        EXPECT_LE(counter.area, 2 * 30 * 40 * 40) << t;
    }
    // Beyond the mask's outer radius a square shows nothing, so nothing there is drawn again.
    EXPECT_LT(counter.farthest, 400 + 40);
}
