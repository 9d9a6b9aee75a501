// The history tab as widgets (offscreen) over the development gateway on loopback: rows,
// pins by the hover button, the search and its empty state, opening a conversation, the rename
// sheet, delete after confirmation, the share menu and a failed save; the conversation
// toolbar's share button and its fallback; the tab's factory.
#include "DevGateway.h"
#include "DevGatewayChatHandlers.h"
#include "DevGatewayMenuHandlers.h"
#include "DevGatewaySyncHandlers.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/MainWindow/ConversationShareLink.h"
#include "Vantrel/MainWindow/HistoryListModel.h"
#include "Vantrel/MainWindow/VantrelHistoryTitles.h"
#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/Widgets/HistoryRenameSheet.h"
#include "Vantrel/MainWindow/Widgets/HistoryRowDelegate.h"
#include "Vantrel/MainWindow/Widgets/SharePickerMenu.h"
#include "Vantrel/MainWindow/Widgets/VantrelConversationView.h"
#include "Vantrel/MainWindow/Widgets/VantrelHistoryView.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "../Support/TextContrast.h"
#include "../Support/ViewTimers.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHoverEvent>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using protocol::AnyCodable;
using test::waitUntil;

class HistoryViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.reset(devgateway::DevGateway::start(0, QStringLiteral("h"), QString()));
        ASSERT_TRUE(gateway);
        devgateway::menu::seedSessions(gateway->state());
        devgateway::sync::seedSync(gateway->state());
        connection
            = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), QStringLiteral("h"), std::nullopt });
        HistoryListModel::Dependencies deps;
        GatewayConnection *conn = connection.get();
        deps.request = [conn](QString method, std::optional<AnyCodable::Object> params) {
            return conn->request(
                std::move(method), std::move(params), std::optional<double>(HistoryListModel::requestTimeoutMs));
        };
        deps.connectionMode = [] { return ConnectionMode::local; };
        deps.configuredURL = [] { return std::optional<QUrl>(); };
        deps.email = [] { return std::optional<QString>(); };
        deps.defaults = defaults;
        model = std::make_unique<HistoryListModel>(deps);
        window = std::make_unique<QMainWindow>();
        view = new VantrelHistoryView(
            *model, [this](const QString &key) { opened << key; }, window.get());
        window->setCentralWidget(view);
        window->resize(720, 640);
        window->show();
        ASSERT_TRUE(waitUntil([this] { return !model->isLoading() && !model->sessions().isEmpty(); }));
    }
    void TearDown() override
    {
        window.reset();
        if (connection)
            test::runVoidTask(connection->shutdown());
    }

    int rowOf(const QString &key) const
    {
        const auto entries = view->shownEntries();
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].key == key)
                return i;
        return -1;
    }
    QRect rowRect(int row) const { return view->listView()->visualRect(view->listView()->model()->index(row, 0)); }
    void click(const QPoint &pos)
    {
        QWidget *viewport = view->listView()->viewport();
        QTest::mouseMove(viewport, pos);
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pos);
    }
    int requestsOf(const QString &method) const { return int(gateway->receivedMethods().count(method)); }

    test::IsolatedEnvironment isolated;
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::unique_ptr<HistoryListModel> model;
    std::unique_ptr<QMainWindow> window;
    VantrelHistoryView *view = nullptr;
    QStringList opened;
};

TEST_F(HistoryViewTest, ClickOpensTheRowAndThePinButtonMovesItFirst)
{
    ASSERT_FALSE(view->showsEmptyState());
    const int club = rowOf(QStringLiteral("group:book-club"));
    ASSERT_GT(club, 0);
    click(rowRect(club).center() - QPoint(100, 0));
    EXPECT_EQ(opened, QStringList { QStringLiteral("group:book-club") });

    const QRect rect = rowRect(club);
    click(HistoryRowDelegate::pinButtonRect(rect).center());
    EXPECT_EQ(opened.size(), 1); // the button's own action only
    EXPECT_EQ(rowOf(QStringLiteral("group:book-club")), 0);
    EXPECT_EQ(
        defaults->stringArray(HistoryListModel::pinnedSessionsKey), QStringList { QStringLiteral("group:book-club") });

    // The main session row opens the main session's canonical key.
    click(rowRect(rowOf(QStringLiteral("agent:main:main"))).center());
    EXPECT_EQ(opened.last(), QStringLiteral("agent:main:main"));
}

TEST_F(HistoryViewTest, TheAgesTickOnlyWhileTheListIsShown)
{
    EXPECT_TRUE(test::viewTicks(*view));
    window->hide();
    EXPECT_FALSE(test::viewTicks(*view)) << "the ages tick in a hidden window";
    window->show();
    EXPECT_TRUE(test::viewTicks(*view));
    window->showMinimized();
    EXPECT_FALSE(test::viewTicks(*view)) << "the ages tick in a minimised window";
}

TEST_F(HistoryViewTest, SearchFiltersAndAnEmptyResultShowsTheEmptyState)
{
    QTest::keyClicks(view->searchField(), QStringLiteral("LISBON"));
    ASSERT_EQ(view->shownEntries().size(), 1);
    EXPECT_EQ(view->shownEntries()[0].key, QStringLiteral("cloud:c-lisbon"));
    QTest::keyClicks(view->searchField(), QStringLiteral("zzz"));
    EXPECT_TRUE(view->showsEmptyState());
    view->searchField()->clear();
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_GT(view->shownEntries().size(), 5);
}

TEST_F(HistoryViewTest, RenameSheetOpensWithTheTitleAndSavesTheTrimmedName)
{
    const auto entries = view->shownEntries();
    const auto family = entries[rowOf(QStringLiteral("agent:main:whatsapp:group:family"))];
    view->beginRename(family);
    HistoryRenameSheet *sheet = view->renameSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The name the session was given wins over the derived title.
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Family group"));
    sheet->nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.patch")), 0);
    sheet->nameField()->setText(QStringLiteral("  Sunday lunch "));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return requestsOf(QStringLiteral("sessions.patch")) == 1; }));
    EXPECT_EQ(
        gateway->state().lastParams[QStringLiteral("sessions.patch")].find(QStringLiteral("displayName"))->asString(),
        QStringLiteral("Sunday lunch"));
    EXPECT_TRUE(waitUntil([this] { return view->renameSheet() == nullptr; }));

    // Escape cancels without a request.
    view->beginRename(family);
    ASSERT_NE(view->renameSheet(), nullptr);
    QTest::keyClick(view->renameSheet()->nameField(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return view->renameSheet() == nullptr; }));
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.patch")), 1);
}

TEST_F(HistoryViewTest, DeleteAsksFirstAndCancelKeepsTheConversation)
{
    const int club = rowOf(QStringLiteral("group:book-club"));
    click(HistoryRowDelegate::deleteButtonRect(rowRect(club)).center());
    QMessageBox *box = view->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(opened.isEmpty());
    box->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.delete")), 0);

    view->confirmDelete(view->shownEntries()[rowOf(QStringLiteral("group:book-club"))]);
    ASSERT_NE(view->deleteConfirmation(), nullptr);
    QAbstractButton *remove = nullptr;
    for (QAbstractButton *button : view->deleteConfirmation()->buttons())
        if (view->deleteConfirmation()->buttonRole(button) == QMessageBox::DestructiveRole)
            remove = button;
    ASSERT_NE(remove, nullptr);
    remove->click();
    ASSERT_TRUE(waitUntil([this] { return rowOf(QStringLiteral("group:book-club")) < 0; }));
    EXPECT_EQ(gateway->state().lastParams[QStringLiteral("sessions.delete")].asObject().size(), 1u);
}

TEST_F(HistoryViewTest, ContextMenuOffersPinRenameShareAndDelete)
{
    const auto entry = view->shownEntries()[0];
    QMenu *menu = view->makeContextMenu(entry);
    QStringList labels;
    for (QAction *action : menu->actions())
        labels << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(labels,
        (QStringList { QStringLiteral("Pin"), QStringLiteral("Rename"), QStringLiteral("Share"), QStringLiteral("-"),
            QStringLiteral("Delete") }));
    menu->actions()[0]->trigger();
    EXPECT_TRUE(model->isPinned(entry.key));
    delete menu;
    menu = view->makeContextMenu(entry);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Unpin"));
    delete menu;
}

TEST_F(HistoryViewTest, ShareMenuCopiesTheShareTextAndASaveFailureIsShown)
{
    const auto entry = view->shownEntries()[rowOf(QStringLiteral("cloud:c-lisbon"))];
    view->share(entry);
    SharePickerMenu *picker = view->sharePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->text(), QStringLiteral("Vantrel conversation: Trip planning for Lisbon"));
    EXPECT_EQ(picker->copyAction()->text(), QStringLiteral("Copy"));
    EXPECT_EQ(picker->saveAction()->text(), QStringLiteral("Save as…"));
    picker->copyAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), picker->text());

    picker->saveAction()->trigger();
    QFileDialog *dialog = SharePickerMenu::lastSaveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();

    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("share.txt"));
    EXPECT_TRUE(SharePickerMenu::saveText(good, QStringLiteral("text"), window.get()));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("text"));
    EXPECT_FALSE(SharePickerMenu::saveText(
        dir.filePath(QStringLiteral("missing/share.txt")), QStringLiteral("t"), window.get()));
    ASSERT_NE(SharePickerMenu::lastErrorBox(), nullptr);
    EXPECT_TRUE(SharePickerMenu::lastErrorBox()->isVisible());
    SharePickerMenu::lastErrorBox()->close();
}

TEST_F(HistoryViewTest, EachRowsTimeReadsAtFourAndAHalfToOne)
{
    // Read from the drawn row: the time sits alone in the row's top right corner.
    const QImage pixels = window->grab().toImage();
    const QPoint origin = view->listView()->viewport()->mapTo(window.get(), QPoint(0, 0));
    int measured = 0;
    for (int row = 0; row < std::min(3, int(view->shownEntries().size())); ++row) {
        const QRect rect = rowRect(row).translated(origin);
        const QRect corner(rect.right() - 100, rect.top() + 4, 90, rect.height() / 2 - 4);
        const double ratio = test::inkContrast(pixels, corner);
        EXPECT_GE(ratio, 4.5) << "row " << row;
        ++measured;
    }
    EXPECT_GT(measured, 0);
}

TEST_F(HistoryViewTest, TheHoveredRowsBinReadsAtThreeToOneAsDrawn)
{
    // The pointer over a row shows its buttons; the bin is read from the picture, as the pixels
    // of its strokes blend with the button.
    QWidget *viewport = view->listView()->viewport();
    const int row = 1;
    const QPoint pos = rowRect(row).center();
    QHoverEvent enter(QEvent::HoverEnter, pos, viewport->mapToGlobal(pos), QPoint(-1, -1));
    QApplication::sendEvent(viewport, &enter);
    QHoverEvent move(QEvent::HoverMove, pos, viewport->mapToGlobal(pos), pos);
    QApplication::sendEvent(viewport, &move);
    const QImage pixels = window->grab().toImage();
    const QPoint origin = viewport->mapTo(window.get(), QPoint(0, 0));
    const QRect bin = HistoryRowDelegate::deleteButtonRect(rowRect(row)).translated(origin);
    EXPECT_GE(test::inkContrast(pixels, bin.adjusted(2, 2, -2, -2)), 3.0);
}

TEST_F(HistoryViewTest, TheTimerRedrawsTimesWithoutARequest)
{
    const int loads = requestsOf(QStringLiteral("sessions.list"));
    view->advanceTimestampTick();
    view->advanceTimestampTick();
    EXPECT_EQ(view->timestampTick(), 2u);
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.list")), loads);
}

// The conversation toolbar's share button over the app's (here: the test's) gateway connection.
TEST(ConversationShareButton, CopiesTheLinkOrOffersTheTextWhenTheGatewayFails)
{
    test::IsolatedEnvironment isolated;
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, QStringLiteral("s"), QString()));
    ASSERT_TRUE(gateway);
    devgateway::chatdemo::seedChatDemo(gateway->state());
    auto connection
        = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), QStringLiteral("s"), std::nullopt });
    SharedInstance<GatewayConnection>::Scoped connectionScope(*connection);
    {
        VantrelMainViewModel::Dependencies deps;
        deps.transport = std::make_shared<MacGatewayChatTransport>(*connection);
        VantrelMainViewModel model(std::move(deps));
        QMainWindow window;
        auto *conversation = new VantrelConversationView(model, &window);
        window.setCentralWidget(conversation);
        window.resize(900, 600);
        window.show();
        EXPECT_FALSE(conversation->shareButton()->isVisible()); // a fresh conversation has no messages
        model.switchToSession(QStringLiteral("agent:main:main"));
        ASSERT_TRUE(waitUntil([&] { return conversation->shareButton()->isVisible(); }));
        EXPECT_EQ(conversation->shareButton()->toolTip(), QStringLiteral("Generate a shareable link"));

        conversation->shareButton()->click();
        ASSERT_TRUE(waitUntil([&] { return conversation->shareLink()->showShareConfirmation(); }));
        EXPECT_EQ(conversation->shareButton()->text(), QStringLiteral("Link copied!"));
        EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("https://vantrel.ai/share/")));
        EXPECT_EQ(
            gateway->state().lastParams[QStringLiteral("sync.share")].find(QStringLiteral("sessionKey"))->asString(),
            QStringLiteral("agent:main:main"));

        gateway->state().shareAnswer = devgateway::DevGatewayState::ShareAnswer::failure;
        conversation->shareButton()->click();
        ASSERT_TRUE(waitUntil([&] { return conversation->sharePicker() != nullptr; }));
        EXPECT_TRUE(conversation->sharePicker()->isVisible());
        EXPECT_EQ(
            conversation->sharePicker()->text(), VantrelMainViewModel::buildChatText(model.chatViewModel().messages()));
        conversation->sharePicker()->close();
    }
    test::runVoidTask(connection->shutdown());
}

} // namespace
} // namespace vantrel
