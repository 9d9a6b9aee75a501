// The prompts that approve something, on an X desktop (openbox and a tray host) with the real
// chat panel open and the user typing in it: Return keeps coming through the X server as the
// approval dialog appears and answers nothing; the dialog lies above the panel in the window
// manager's stacking order, and comes back above it when the panel is raised; once it has been
// in front for its guard, Return gives "allow-once". A device pairing alert from the
// development gateway takes the same keys and approves nothing until its guard is over. Runs on
// a desktop of its own (X11TrayDesktop).
#include "DevGateway.h"
#include "DevGatewayPairingHandlers.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/ChatPanel/WebChatManager.h"
#include "Vantrel/ChatPanel/Widgets/WebChatPanel.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/ExecApprovalPromptDialog.h"
#include "Vantrel/Pairing/DevicePairingApprovalPrompter.h"
#include "Vantrel/Pairing/Widgets/MessageBoxAlertPresenter.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "../Support/X11TrayDesktop.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

using namespace vantrel;
using namespace vantrel::test;
using vantrel::devgateway::DevGateway;

namespace ExecApprovalPromptX11Tests {

constexpr quint32 returnKey = 0xff0d;
constexpr quint32 spaceKey = 0x0020;
// Generous: a busy two-core machine runs other desktops meanwhile.
constexpr int patience = 30000;

// The keyboard as the X server sees it (XTEST), and the window manager's stacking order.
class Display
{
public:
    Display()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_symbols(xcb_key_symbols_alloc(m_connection))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Display()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    void tap(quint32 keysym)
    {
        xcb_keycode_t *found = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = found ? found[0] : 0;
        std::free(found);
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // A round trip: the server has taken the keys when the reply comes.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // The client windows the window manager lists, bottom to top (_NET_CLIENT_LIST_STACKING).
    QList<quint32> stacking()
    {
        static const char name[] = "_NET_CLIENT_LIST_STACKING";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, uint16_t(sizeof name - 1), name), nullptr);
        QList<quint32> windows;
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t *property = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, m_root, atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
            if (property && property->format == 32) {
                const auto *ids = static_cast<const quint32 *>(xcb_get_property_value(property));
                const int count = xcb_get_property_value_length(property) / 4;
                for (int i = 0; i < count; ++i)
                    windows.append(ids[i]);
            }
            std::free(property);
        }
        std::free(atom);
        return windows;
    }

private:
    xcb_connection_t *m_connection;
    xcb_key_symbols_t *m_symbols;
    xcb_window_t m_root = 0;
};

// Counts the presses of Return that reach the dialog's window from the X server.
class KeyCount : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && dialog && watched == dialog->windowHandle()
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return)
            ++atDialog;
        return false;
    }
    QPointer<QWidget> dialog;
    int atDialog = 0;
};

// The chat panel as the app makes it, over the development gateway on loopback.
struct ChatPanel
{
    ChatPanel()
    {
        gateway.reset(DevGateway::start(0, token, QString()));
        connection = loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });
        WebChatManager::Dependencies deps;
        deps.makeController = [this](const QString &key) {
            WebChatHostWindowController::Dependencies d;
            d.defaults = defaults;
            d.prepareGateway = []() -> QCoro::Task<bool> { co_return true; };
            d.makeWindow = WebChatPanel::factory([] {
                WebChatPanel::Options options;
                options.animate = false;
                options.environment.playSendSound = [] {};
                options.environment.chooseFiles = [](QWidget *) -> QCoro::Task<QList<QUrl>> { co_return {}; };
                return options;
            });
            return std::make_unique<WebChatHostWindowController>(
                key, std::make_shared<MacGatewayChatTransport>(*connection), std::move(d));
        };
        deps.mainSessionKey = []() -> QCoro::Task<QString> { co_return QStringLiteral("agent:main:main"); };
        deps.showInMainWindow = [](const QString &) {};
        manager = std::make_unique<WebChatManager>(std::move(deps));
    }
    ~ChatPanel()
    {
        runVoidTask(connection->shutdown());
        manager.reset();
    }
    QWidget *window() const
    {
        return manager->panelController() ? dynamic_cast<WebChatPanel *>(manager->panelController()->window())
                                          : nullptr;
    }

    IsolatedEnvironment isolated;
    const QString token = QStringLiteral("test-token");
    std::unique_ptr<DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::unique_ptr<WebChatManager> manager;
};

ExecApprovalPromptDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<ExecApprovalPromptDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

bool above(Display &display, const QWidget *upper, const QWidget *lower)
{
    const QList<quint32> order = display.stacking();
    const qsizetype top = order.indexOf(quint32(upper->winId()));
    const qsizetype bottom = order.indexOf(quint32(lower->winId()));
    return top >= 0 && bottom >= 0 && top > bottom;
}

TEST(ExecApprovalPromptX11Side, KeysTypedAsItAppearsAnswerNothingAndItStaysAboveThePanel)
{
    if (!onTraySide())
        GTEST_SKIP() << "started by ExecApprovalPromptX11.* on its own X server";
    ChatPanel chat;
    chat.manager->togglePanel(QStringLiteral("agent:main:main"));
    QWidget *panel = chat.window();
    ASSERT_TRUE(panel);
    Display display;
    // The user is in the panel, typing.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (QGuiApplication::focusWindow() != panel->windowHandle())
                panel->activateWindow();
            return QGuiApplication::focusWindow() == panel->windowHandle();
        },
        patience));

    KeyCount keys;
    ExecApprovalDialogPresenter presenter; // the product's own guard
    ExecApprovalPromptRequest request;
    request.command = QStringLiteral("rm -rf ~/projects");
    request.cwd = QStringLiteral("/home/dev");
    request.env = ExecEnvironment { { QStringLiteral("NODE_ENV"), QStringLiteral("production") },
        { QStringLiteral("NOTES"), QStringLiteral("first line\nsecond line") } };
    std::optional<ExecApprovalDecision> decision;
    auto ask = [&]() -> QCoro::Task<void> {
        const ExecApprovalDecision answer = co_await presenter.prompt(request);
        decision = answer;
    };
    QCoro::Task<void> asking = ask();
    ExecApprovalPromptDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    keys.dialog = dialog;
    // Installed after the dialog's own filter, it sees the keys first.
    qApp->installEventFilter(&keys);

    // Return keeps coming as the dialog appears, until a few have reached it in front.
    int typed = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            display.tap(returnKey);
            ++typed;
            return keys.atDialog >= 3 || decision.has_value();
        },
        patience))
        << "typed " << typed << ", the dialog had " << keys.atDialog;
    EXPECT_FALSE(decision.has_value()) << "answered by keys typed before it could be seen";
    EXPECT_TRUE(above(display, dialog, panel)) << "the dialog is under the chat panel";
    if (const QByteArray dir = qgetenv("VANTREL_TEST_SHOTS"); !dir.isEmpty()) {
        waitUntil([&] { return dialog->acceptsInput(); }, patience);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("exec-approval-over-chat-panel.png")));
    }

    // The panel raised and activated again, as a second press of its shortcut does: the dialog
    // comes back above it.
    panel->raise();
    panel->activateWindow();
    EXPECT_TRUE(waitUntil(
        [&] { return above(display, dialog, panel) && QGuiApplication::focusWindow() == dialog->windowHandle(); },
        patience));
    EXPECT_FALSE(decision.has_value());

    // In front for its guard: nothing typed before answers late, and now Return does.
    ASSERT_TRUE(waitUntil([&] { return dialog->acceptsInput(); }, patience));
    EXPECT_FALSE(decision.has_value()) << "a key typed before the guard was kept for later";
    ASSERT_EQ(QGuiApplication::focusWindow(), dialog->windowHandle());
    display.tap(returnKey);
    ASSERT_TRUE(waitUntil([&] { return decision.has_value(); }, patience));
    EXPECT_EQ(decision, ExecApprovalDecision::allowOnce);
    qApp->removeEventFilter(&keys);
}

TEST(ExecApprovalPromptX11, KeysTypedAsItAppearsAnswerNothingAndItStaysAboveThePanel)
{
    if (onTraySide())
        GTEST_SKIP() << "the tray's side runs the other test";
    runOnTrayDesktop(
        QStringLiteral("ExecApprovalPromptX11Side.KeysTypedAsItAppearsAnswerNothingAndItStaysAboveThePanel"), true);
}

QMessageBox *openPairingAlert()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->text() == QStringLiteral("Allow device to connect?"))
            return box;
    }
    return nullptr;
}

// A device asks to pair while the user types in the chat panel: the alert, whose default button
// is "Approve", takes the Return keys that keep coming as it appears and approves nothing; once
// it has been in front for its guard (the approval dialog's), Return approves the device on the
// development gateway.
TEST(PairingAlertX11Side, KeysTypedAsItAppearsApproveNothing)
{
    if (!onTraySide())
        GTEST_SKIP() << "started by PairingAlertX11.* on its own X server";
    ChatPanel chat;
    chat.manager->togglePanel(QStringLiteral("agent:main:main"));
    QWidget *panel = chat.window();
    ASSERT_TRUE(panel);
    Display display;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (QGuiApplication::focusWindow() != panel->windowHandle())
                panel->activateWindow();
            return QGuiApplication::focusWindow() == panel->windowHandle();
        },
        patience));

    MessageBoxAlertPresenter alerts; // the product's own guard
    DevicePairingApprovalPrompter prompter(PairingEnvironment { chat.connection.get(), &alerts, livePairingSleep() });
    prompter.startPushTask();
    const QStringList &decisions = chat.gateway->state().pairingDecisions;
    devgateway::pairing::pushDevicePairRequest(chat.gateway->state(),
        protocol::AnyCodable::Object { { QStringLiteral("requestId"), QStringLiteral("dp-typed") },
            { QStringLiteral("deviceId"), QStringLiteral("tablet-1") },
            { QStringLiteral("publicKey"), QStringLiteral("ed25519:key") },
            { QStringLiteral("displayName"), QStringLiteral("Tablet") } });

    // The user goes on typing (words: Return and space) as the alert arrives, until a few keys
    // have reached it.
    int typed = 0;
    const auto type = [&] {
        display.tap(typed % 2 ? spaceKey : returnKey);
        ++typed;
    };
    QMessageBox *box = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            type();
            box = openPairingAlert();
            return box || !decisions.isEmpty();
        },
        patience));
    ASSERT_TRUE(box) << "approved before it was shown: " << decisions.join(u',').toStdString();
    KeyCount keys;
    keys.dialog = box;
    // Installed after the alert's own filter, it sees the keys first.
    qApp->installEventFilter(&keys);
    ASSERT_TRUE(waitUntil(
        [&] {
            type();
            return keys.atDialog >= 3 || !decisions.isEmpty();
        },
        patience))
        << "typed " << typed << ", the alert had " << keys.atDialog;
    EXPECT_TRUE(decisions.isEmpty()) << "approved by keys typed before it could be seen: "
                                     << decisions.join(u',').toStdString();
    ASSERT_TRUE(openPairingAlert() == box);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Approve"));

    // In front for its guard: nothing typed before answers late, and now Return approves.
    ASSERT_TRUE(waitUntil([&] { return box->defaultButton()->isEnabled(); }, patience));
    QCoreApplication::processEvents();
    EXPECT_TRUE(decisions.isEmpty()) << "a key typed before the guard was kept for later";
    ASSERT_TRUE(waitUntil(
        [&] {
            if (QGuiApplication::focusWindow() != box->windowHandle())
                box->activateWindow();
            return QGuiApplication::focusWindow() == box->windowHandle();
        },
        patience));
    ASSERT_TRUE(waitUntil([&] { return box->defaultButton()->isEnabled(); }, patience));
    display.tap(returnKey);
    ASSERT_TRUE(waitUntil([&] { return !decisions.isEmpty(); }, patience));
    EXPECT_EQ(decisions, QStringList { QStringLiteral("device.pair.approve dp-typed") });
    qApp->removeEventFilter(&keys);
    prompter.stop();
}

TEST(PairingAlertX11, KeysTypedAsItAppearsApproveNothing)
{
    if (onTraySide())
        GTEST_SKIP() << "the tray's side runs the other test";
    runOnTrayDesktop(QStringLiteral("PairingAlertX11Side.KeysTypedAsItAppearsApproveNothing"), true);
}

} // namespace ExecApprovalPromptX11Tests
