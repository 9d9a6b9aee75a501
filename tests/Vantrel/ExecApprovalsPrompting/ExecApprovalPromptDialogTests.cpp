#include "Vantrel/ExecApprovals/ExecApprovalFollowUp.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsGatewayPrompter.h"
#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsSettingsModel.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/ExecApprovalPromptDialog.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/SystemRunSettingsView.h"
#include "Vantrel/Support/Widgets/ElidedLabel.h"

#include "../ExecApprovals/ExecTestText.h"
#include "TestSupport.h"

#include "VantrelProtocol/Json.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace exectest;

// A configuration as the gateway's configuration store hands it over.
protocol::AnyCodable::Object configFrom(const char *json)
{
    const std::optional<protocol::AnyCodable> value = protocol::Json::parse(QByteArray(json));
    return value && value->isObject() ? value->asObject() : protocol::AnyCodable::Object {};
}

QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isHidden())
            texts.append(label->text());
    }
    return texts;
}

ExecApprovalPromptDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<ExecApprovalPromptDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

TEST(ExecApprovalPromptDialog, ShowsTheRequestAsPlainText)
{
    ExecApprovalPromptRequest request;
    request.command = QStringLiteral("<b>rm</b> -rf x");
    request.cwd = QStringLiteral("   ");
    request.agentId = QStringLiteral("main");
    ExecApprovalPromptDialog dialog(request);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(dialog.findChild<QPlainTextEdit *>("commandText"_q)->toPlainText(), request.command);
    const QStringList texts = labelTexts(&dialog);
    EXPECT_TRUE(texts.contains("Agent:"_q));
    EXPECT_FALSE(texts.contains("Working directory:"_q));
    for (const QLabel *label : dialog.findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }

    ExecApprovalPromptDialog bare(
        ExecApprovalPromptRequest { QStringLiteral("ls"), {}, {}, {}, {}, {}, {}, {}, {}, {} });
    bare.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(labelTexts(&bare).contains("No additional context provided."_q));
}

TEST(ExecApprovalPromptDialog, ButtonsGiveTheirDecisionsWithoutANestedLoop)
{
    struct Case
    {
        int button; // 0 allow once, 1 always, 2 deny, 3 closed with Escape
        ExecApprovalDecision expected;
    };
    for (const Case &c : { Case { 0, ExecApprovalDecision::allowOnce }, Case { 1, ExecApprovalDecision::allowAlways },
             Case { 2, ExecApprovalDecision::deny }, Case { 3, ExecApprovalDecision::deny } }) {
        ExecApprovalDialogPresenter presenter(std::chrono::milliseconds(1));
        bool timerRan = false;
        // A timer fires while the dialog is up: the event loop is the app's own, not a nested one.
        QTimer::singleShot(0, qApp, [&] {
            timerRan = true;
            ExecApprovalPromptDialog *dialog = openDialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->isModal());
            ASSERT_TRUE(test::waitUntil([dialog] { return dialog->acceptsInput(); }));
            switch (c.button) {
            case 0:
                dialog->allowOnceButton()->click();
                break;
            case 1:
                dialog->allowAlwaysButton()->click();
                break;
            case 2:
                dialog->denyButton()->click();
                break;
            default:
                dialog->reject();
                break;
            }
        });
        const std::optional<ExecApprovalDecision> decision = test::runTask(
            presenter.prompt(ExecApprovalPromptRequest { QStringLiteral("ls"), {}, {}, {}, {}, {}, {}, {}, {}, {} }));
        EXPECT_TRUE(timerRan);
        EXPECT_EQ(decision, c.expected) << c.button;
        EXPECT_TRUE(test::waitUntil([] { return openDialog() == nullptr; }));
    }
}

// The dialog's buttons wait until it has been on screen for its guard: a click or a key before
// that does nothing and is not kept for later, and the buttons say so by being disabled.
TEST(ExecApprovalPromptDialog, ButtonsTakeNothingUntilTheDialogHasBeenOnScreen)
{
    ExecApprovalPromptRequest request;
    request.command = QStringLiteral("rm -rf ~/projects");
    auto *dialog = new ExecApprovalPromptDialog(request, nullptr, std::chrono::milliseconds(300));
    QPointer<ExecApprovalPromptDialog> alive(dialog);
    std::optional<ExecApprovalDecision> decision;
    QObject::connect(dialog, &ExecApprovalPromptDialog::decided, qApp,
        [&decision](ExecApprovalDecision answer) { decision = answer; });
    const QList<QPushButton *> buttons { dialog->allowOnceButton(), dialog->allowAlwaysButton(), dialog->denyButton() };
    for (QPushButton *button : buttons)
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    dialog->present();
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Keys typed and buttons clicked as it appears, where the keyboard sends them.
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape }) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
        QTest::keyClick(target, key);
    }
    for (QPushButton *button : buttons)
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(decision.has_value());
    EXPECT_FALSE(dialog->acceptsInput());
    EXPECT_TRUE(dialog->isVisible());

    ASSERT_TRUE(test::waitUntil([&] { return dialog->acceptsInput(); }));
    for (QPushButton *button : buttons)
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    EXPECT_FALSE(decision.has_value()) << "a key typed before the guard was kept for later";
    // The order and the default stay: Allow Once, Always Allow, Don't Allow; Return allows once.
    EXPECT_TRUE(dialog->allowOnceButton()->isDefault());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Return);
    EXPECT_EQ(decision, ExecApprovalDecision::allowOnce);
    EXPECT_TRUE(test::waitUntil([&] { return alive.isNull(); }));
}

TEST(ExecApprovalPromptDialog, ARepeatingKeyIsNotAnAnswer)
{
    auto *dialog = new ExecApprovalPromptDialog(
        ExecApprovalPromptRequest { QStringLiteral("ls"), {}, {}, {}, {}, {}, {}, {}, {}, {} }, nullptr,
        std::chrono::milliseconds(1));
    QPointer<ExecApprovalPromptDialog> alive(dialog);
    std::optional<ExecApprovalDecision> decision;
    QObject::connect(dialog, &ExecApprovalPromptDialog::decided, qApp,
        [&decision](ExecApprovalDecision answer) { decision = answer; });
    dialog->present();
    ASSERT_TRUE(test::waitUntil([&] { return dialog->acceptsInput(); }));
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(target, &repeat);
    EXPECT_FALSE(decision.has_value());
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_EQ(decision, ExecApprovalDecision::allowOnce);
    EXPECT_TRUE(test::waitUntil([&] { return alive.isNull(); }));
}

// The variables a request sets are listed, names and values, each value cut to its first line
// and shown as plain text, nothing of it read as markup or direction marks.
TEST(ExecApprovalPromptDialog, ListsTheRequestsEnvironmentCutToALine)
{
    ExecApprovalPromptRequest request;
    request.command = QStringLiteral("npm test");
    request.env = ExecEnvironment {
        { QStringLiteral("NODE_ENV"), QStringLiteral("production") },
        { QStringLiteral("PAYLOAD"), QStringLiteral("first line\nsecret second line") },
        { QStringLiteral("MARKUP"), QStringLiteral("<b>bold</b>") },
        { QStringLiteral("BIDI"), QStringLiteral("abc\u202Edef\tg") },
        { QStringLiteral("LONG"), QString(5000, QLatin1Char('x')) },
        { QStringLiteral("EMPTY"), QString() },
    };
    ExecApprovalPromptDialog dialog(request);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    auto *list = dialog.findChild<QWidget *>("environmentList"_q);
    ASSERT_TRUE(list);
    QMap<QString, QString> shown;
    const QList<ElidedLabel *> labels = list->findChildren<ElidedLabel *>();
    for (qsizetype i = 0; i + 1 < labels.size(); i += 2)
        shown.insert(labels.at(i)->fullText(), labels.at(i + 1)->fullText());
    EXPECT_EQ(shown.keys(), request.env->keys());
    EXPECT_EQ(shown.value("NODE_ENV"_q), QStringLiteral("production"));
    EXPECT_EQ(shown.value("PAYLOAD"_q), QStringLiteral("first line \u2026"));
    EXPECT_EQ(shown.value("MARKUP"_q), QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(shown.value("BIDI"_q), QStringLiteral("abc\uFFFDdef g"));
    EXPECT_LT(shown.value("LONG"_q).size(), 300);
    EXPECT_TRUE(shown.value("LONG"_q).endsWith(QStringLiteral("\u2026")));
    EXPECT_EQ(shown.value("EMPTY"_q), QString());
    for (const QLabel *label : dialog.findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
        EXPECT_FALSE(label->text().contains("secret"_q) || label->toolTip().contains("secret"_q));
    }
    // Many variables scroll within a few rows rather than push the buttons off the screen.
    ExecApprovalPromptRequest many;
    many.command = QStringLiteral("env");
    many.env.emplace();
    for (int i = 0; i < 40; ++i)
        many.env->insert(QStringLiteral("VAR_%1").arg(i), QStringLiteral("value"));
    ExecApprovalPromptDialog tall(many);
    tall.setAttribute(Qt::WA_DeleteOnClose, false);
    auto *scroll = tall.findChild<QScrollArea *>("environmentScroll"_q);
    ASSERT_TRUE(scroll);
    EXPECT_LT(scroll->height(), scroll->widget()->sizeHint().height() / 4);

    // Without variables there is no such list.
    ExecApprovalPromptDialog bare(
        ExecApprovalPromptRequest { QStringLiteral("ls"), {}, {}, {}, {}, {}, {}, {}, {}, {} });
    bare.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_FALSE(bare.findChild<QWidget *>("environmentList"_q));
    EXPECT_FALSE(labelTexts(&bare).contains("Environment"_q));
}

// Both roads hand the request's variables to the dialog: the socket's prompt request and the
// gateway's event carry them, and a run that must be asked about passes its own on.
TEST(ExecApprovalPromptDialog, TheRequestsEnvironmentReachesThePrompt)
{
    const ExecEnvironment env { { QStringLiteral("RUST_LOG"), QStringLiteral("debug") } };
    const std::optional<protocol::AnyCodable> socketLine = protocol::Json::parse(QByteArrayLiteral(
        R"({"type":"request","token":"t","id":"r","request":{"command":"ls","env":{"RUST_LOG":"debug"}}})"));
    ASSERT_TRUE(socketLine);
    const std::optional<ExecApprovalSocketRequest> socket = ExecApprovalSocketRequest::fromJson(*socketLine);
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->request.env, env);
    const std::optional<ExecApprovalPromptRequest> again
        = ExecApprovalPromptRequest::fromJson(*protocol::Json::parse(QJsonDocument(socket->request.toJson()).toJson()));
    EXPECT_EQ(again, socket->request);

    const std::optional<protocol::AnyCodable> event = protocol::Json::parse(QByteArrayLiteral(
        R"({"id":"a","createdAtMs":1,"expiresAtMs":2,"request":{"command":"ls","env":{"RUST_LOG":"debug"}}})"));
    ASSERT_TRUE(event);
    const std::optional<GatewayApprovalRequest> gateway = GatewayApprovalRequest::fromJson(*event);
    ASSERT_TRUE(gateway);
    EXPECT_EQ(gateway->request.env, env);

    // Variables that are not all strings are refused, as any field of the wrong kind.
    for (const QByteArray &bad : { QByteArrayLiteral(R"({"command":"ls","env":{"A":1}})"),
             QByteArrayLiteral(R"({"command":"ls","env":["A=1"]})") }) {
        QString error;
        EXPECT_FALSE(ExecApprovalPromptRequest::fromJson(*protocol::Json::parse(bad), &error)) << bad.constData();
        EXPECT_FALSE(error.isEmpty());
    }

    // A run shows what its evaluation judged, whatever the road put in the request it hands on.
    ExecHostRequest run;
    run.command = QStringList { QStringLiteral("ls") };
    ExecApprovalEvaluation context;
    context.displayCommand = QStringLiteral("ls");
    context.envOverrides = env;
    EXPECT_EQ(ExecApprovalFollowUp::promptRequest(context, run).env, env);
}

struct PaneFixture
{
    test::IsolatedEnvironment env;
    QList<ExecApprovalQuickMode> synced;
    ExecApprovalsSettingsModel::Environment modelEnv()
    {
        ExecApprovalsSettingsModel::Environment e;
        e.loadConfig = []() -> QCoro::Task<protocol::AnyCodable::Object> {
            co_return configFrom(R"({"agents":{"list":[{"id":"main","default":true},{"id":"ops"}]}})");
        };
        e.skillBins = [](bool) -> QCoro::Task<QSet<QString>> { co_return QSet<QString> { "jq"_q, "git"_q }; };
        e.syncQuickMode = [this](ExecApprovalQuickMode mode) { synced.append(mode); };
        return e;
    }
};

TEST(SystemRunSettingsView, AddsOnlyPathsAndCommitsRowsOnReturn)
{
    PaneFixture f;
    ExecApprovalsStore::updateAllowlist(QStringLiteral("*"),
        { ExecAllowlistEntry { QUuid::createUuid(), QStringLiteral("/usr/bin/printf"), {}, {}, {} } });
    auto *model = new ExecApprovalsSettingsModel(f.modelEnv());
    SystemRunSettingsView view(model);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return model->agentIds().size() == 2; }));
    view.showTab(1);
    auto *field = view.findChild<QLineEdit *>();
    QPushButton *add = nullptr;
    for (QPushButton *button : view.findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("Add"))
            add = button;
    }
    ASSERT_TRUE(field && add);
    field->setText(QStringLiteral("echo"));
    EXPECT_FALSE(add->isEnabled());
    field->setText(QStringLiteral("  ~/bin/tool "));
    EXPECT_TRUE(add->isEnabled());
    add->click();
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_EQ(model->entries().size(), 1);
    EXPECT_EQ(model->entries().first().pattern, QStringLiteral("~/bin/tool"));
    EXPECT_EQ(model->wildcardEntries().size(), 1);
    // Only the agent's own entries are stored for it; the wildcard's stay with "*".
    EXPECT_EQ(ExecApprovalsStore::loadFile().agents->value("main"_q).allowlist->size(), 1);

    // The row's field commits on Return, not per keystroke.
    QLineEdit *row = nullptr;
    for (QLineEdit *edit : view.findChildren<QLineEdit *>()) {
        if (edit->text() == QLatin1String("~/bin/tool"))
            row = edit;
    }
    ASSERT_NE(row, nullptr);
    row->setText(QStringLiteral("~/bin/other"));
    EXPECT_EQ(model->entries().first().pattern, QStringLiteral("~/bin/tool"));
    Q_EMIT row->editingFinished();
    EXPECT_EQ(model->entries().first().pattern, QStringLiteral("~/bin/other"));
}

TEST(ExecApprovalsSettingsModel, AgentsAndPolicyEdits)
{
    const auto [ids, chosen] = ExecApprovalsSettingsModel::agentsFromConfig(configFrom(
        R"({"agents":{"list":[{"id":" ops "},{"id":"main","default":true},{"id":"ops","default":true},{"id":""},{}]}})"));
    EXPECT_EQ(ids, (QStringList { QStringLiteral("ops"), QStringLiteral("main") }));
    EXPECT_EQ(chosen, QStringLiteral("main"));
    EXPECT_EQ(ExecApprovalsSettingsModel::agentsFromConfig({}).first, QStringList { QStringLiteral("main") });
    EXPECT_EQ(ExecApprovalsSettingsModel::agentsFromConfig(configFrom(R"({"agents":{"list":[{"id":"a"},3]}})")).first,
        QStringList { QStringLiteral("main") });

    PaneFixture f;
    ExecApprovalsSettingsModel model(f.modelEnv());
    test::runVoidTask(model.refreshAgents());
    model.selectAgent(ExecApprovalsSettingsModel::defaultsScope);
    model.setAsk(ExecAsk::always);
    EXPECT_EQ(ExecApprovalsStore::resolveDefaults().ask, ExecAsk::always);
    model.setSecurity(ExecSecurity::full);
    EXPECT_EQ(f.synced.last(), ExecApprovalQuickMode::allow);
    model.selectAgent(QStringLiteral("ops"));
    const qsizetype before = f.synced.size();
    model.setSecurity(ExecSecurity::allowlist);
    EXPECT_EQ(f.synced.size(), before); // neither the default nor the only agent
    EXPECT_EQ(ExecApprovalsStore::resolve(QStringLiteral("ops")).agent.security, ExecSecurity::allowlist);
    EXPECT_EQ(model.addEntry(QStringLiteral("  ")), ExecAllowlistPatternValidationReason::empty);
    EXPECT_EQ(model.allowlistValidationMessage(), QStringLiteral("Pattern cannot be empty."));
    EXPECT_EQ(model.addEntry(QStringLiteral(" /usr/bin/git ")), std::nullopt);
    EXPECT_FALSE(model.allowlistValidationMessage());
    const QUuid id = model.entries().first().id;
    ExecAllowlistEntry blank = model.entries().first();
    blank.pattern = QStringLiteral(" ");
    EXPECT_EQ(model.updateEntry(blank, id), ExecAllowlistPatternValidationReason::empty);
    EXPECT_EQ(model.entries().first().pattern, QStringLiteral("/usr/bin/git"));
    model.removeEntry(id);
    EXPECT_TRUE(model.entries().isEmpty());
    EXPECT_TRUE(ExecApprovalsStore::loadFile()
                    .agents->value("ops"_q)
                    .allowlist.value_or(QList<ExecAllowlistEntry> {})
                    .isEmpty());
    EXPECT_EQ(ExecApprovalsSettingsModel::relativePhrase(0, 5 * 60 * 1000), QStringLiteral("5 min. ago"));
    EXPECT_EQ(ExecApprovalsSettingsModel::relativePhrase(0, 2LL * 86400 * 1000), QStringLiteral("2 days ago"));
}

} // namespace
} // namespace vantrel
