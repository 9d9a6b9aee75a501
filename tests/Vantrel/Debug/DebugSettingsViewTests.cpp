// The Debug tab's view offscreen: its sections, the masked key and its copies, the gateway
// output box, the mode-dependent restart button, and the kill confirmation through the
// injected presenter.
#include "Vantrel/Debug/DebugSettingsController.h"
#include "Vantrel/Debug/Widgets/DebugSettings.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/Widgets/SettingsToggleRow.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include "TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace Qt::StringLiterals;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

const QString key = u"AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde"_s;

struct Fixture
{
    Fixture()
    {
        DebugSettingsController::Dependencies c;
        c.defaults = defaults;
        c.deepLinkKey = []() -> QCoro::Task<QString> { co_return key; };
        c.uninstallGatewayService = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        c.diagnosePorts = [this](ConnectionMode) -> QCoro::Task<QList<PortGuardian::PortReport>> {
            ++checks;
            co_return QList<PortGuardian::PortReport> {};
        };
        c.killProcess = [this](qint64 pid) -> QCoro::Task<DebugActionResult> {
            killed << pid;
            co_return DebugActionResult::success();
        };
        controller = std::make_unique<DebugSettingsController>(c);
        GatewayProcessManager::Dependencies g;
        gateway = std::make_unique<GatewayProcessManager>(g);
        state = std::make_unique<AppState>(true);
    }

    DebugSettings::Dependencies viewDeps()
    {
        DebugSettings::Dependencies d;
        d.controller = controller.get();
        d.state = state.get();
        d.gateway = gateway.get();
        d.preview = true;
        d.confirmKill = [this](QString title, QString text) -> QCoro::Task<bool> {
            asked << title + u" | "_s + text;
            co_return co_await answer->wait();
        };
        d.copy = [this](const QString &text) { copied << text; };
        d.restartGateway = [this] { ++restarts; };
        d.cliPath = u"/usr/local/bin/vantrel"_s;
        d.binaryPath = u"/opt/Vantrel/bin/Vantrel"_s;
        d.pid = 4242;
        return d;
    }

    test::IsolatedEnvironment isolated;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::unique_ptr<DebugSettingsController> controller;
    std::unique_ptr<GatewayProcessManager> gateway;
    std::unique_ptr<AppState> state;
    std::shared_ptr<AsyncPromise<bool>> answer = AsyncPromise<bool>::create();
    QStringList asked;
    QStringList copied;
    QList<qint64> killed;
    int checks = 0;
    int restarts = 0;
};

QStringList labelTexts(const QWidget &root)
{
    QStringList texts;
    const QList<QLabel *> labels = root.findChildren<QLabel *>();
    for (const QLabel *label : labels)
        texts << label->text();
    return texts;
}

} // namespace

TEST(DebugSettingsView, ShowsItsSectionsInOrder)
{
    Fixture f;
    DebugSettings view(f.viewDeps());
    const QStringList texts = labelTexts(view);
    int last = -1;
    for (const char *title : { "Debug", "Gateway startup", "App", "Gateway", "Logs", "Ports", "Paths", "Quick actions",
             "Canvas", "Experiments" }) {
        const int at = int(texts.indexOf(QString::fromLatin1(title)));
        EXPECT_GT(at, last) << title;
        last = at;
    }
    EXPECT_TRUE(texts.contains(u"4242"_s));
    EXPECT_TRUE(texts.contains(u"Check which process owns "_s + QString::number(f.controller->ports().gatewayPort())
        + u" and suggest fixes."_s));
    // Every button can be reached with the keyboard.
    const QList<QPushButton *> buttons = view.findChildren<QPushButton *>();
    for (const QPushButton *button : buttons)
        EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0) << button->text().toStdString();
}

TEST(DebugSettingsView, TheKeyIsMaskedAndItsCopiesAreExact)
{
    Fixture f;
    DebugSettings view(f.viewDeps());
    view.resize(760, 900);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !f.controller->deepLink().deepLinkKey().isEmpty(); }));
    const QList<QLineEdit *> fields = view.findChildren<QLineEdit *>();
    bool plainKeyShown = false;
    for (const QLineEdit *field : fields)
        plainKeyShown = plainKeyShown || field->text() == key;
    EXPECT_FALSE(plainKeyShown);
    view.button(u"Copy"_s)->click();
    view.button(u"Copy sample URL"_s)->click();
    EXPECT_EQ(f.copied, (QStringList { key, u"vantrel://agent?message=Hello%20from%20deep%20link&key="_s + key }));
    EXPECT_TRUE(view.button(u"Copy"_s)->toolTip().contains(u"without asking"_s));
    view.button(u"Show"_s)->click();
    plainKeyShown = false;
    for (const QLineEdit *field : fields)
        plainKeyShown = plainKeyShown || field->text() == key;
    EXPECT_TRUE(plainKeyShown);
    EXPECT_TRUE(view.button(u"Hide"_s));
}

TEST(DebugSettingsView, GatewayOutputAndTheRestartButtonFollowTheirState)
{
    Fixture f;
    DebugSettings view(f.viewDeps());
    view.show();
    auto *log = view.findChild<QPlainTextEdit *>();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->toPlainText(), QString(QChar(0x2014)));
    QPushButton *restart = view.button(u"Restart Gateway"_s);
    ASSERT_TRUE(restart);
    f.state->setConnectionMode(ConnectionMode::local);
    EXPECT_TRUE(restart->isVisible());
    restart->click();
    EXPECT_EQ(f.restarts, 1);
    for (ConnectionMode mode : { ConnectionMode::unconfigured, ConnectionMode::cloud, ConnectionMode::remote }) {
        f.state->setConnectionMode(mode);
        EXPECT_FALSE(restart->isVisible()) << rawValue(mode).toStdString();
    }
}

TEST(DebugSettingsView, AnExpectedListenerIsKilledOnlyAfterTheUserConfirms)
{
    Fixture f;
    DebugSettings view(f.viewDeps());
    view.show();
    PortGuardian::PortReport report;
    report.port = 18789;
    report.text = u"Port 18789 is served by node (4711)."_s;
    report.listeners = { { 4711, u"node"_s, u"node /opt/vantrel/gateway.js --port 18789"_s, std::nullopt, true } };
    f.controller->ports().showPortReports({ report });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPushButton *kill = view.button(u"Kill"_s);
    ASSERT_TRUE(kill);
    kill->click();
    ASSERT_TRUE(waitUntil([&] { return f.asked.size() == 1; }));
    EXPECT_EQ(f.asked.first(), u"Kill node (4711)? | This process looks expected for the current mode. Kill anyway?"_s);
    EXPECT_TRUE(f.killed.isEmpty());
    f.answer->resolve(false);
    ASSERT_TRUE(waitUntil([&] { return !f.controller->ports().pendingKill(); }));
    EXPECT_TRUE(f.killed.isEmpty());

    f.answer = AsyncPromise<bool>::create();
    view.button(u"Kill"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return f.asked.size() == 2; }));
    f.answer->resolve(true);
    ASSERT_TRUE(waitUntil([&] { return f.killed.size() == 1; }));
    EXPECT_EQ(f.killed.first(), 4711);
    EXPECT_TRUE(waitUntil([&] { return f.checks == 1; }));
}

TEST(DebugSettingsView, AttachOnlyErrorShowsUnderTheSwitch)
{
    Fixture f;
    DebugSettings view(f.viewDeps());
    f.controller->attachOnly().showLaunchAgentError(u"Permission denied"_s);
    EXPECT_TRUE(labelTexts(view).contains(u"Permission denied"_s));
    auto *toggle = view.findChild<SettingsToggleRow *>();
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isChecked());
}
