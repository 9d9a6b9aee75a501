#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsSettingsModel.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/ExecApprovalPromptDialog.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/SystemRunSettingsView.h"

#include "../ExecApprovals/ExecTestText.h"
#include "TestSupport.h"

#include "VantrelProtocol/Json.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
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

    ExecApprovalPromptDialog bare(ExecApprovalPromptRequest { QStringLiteral("ls"), {}, {}, {}, {}, {}, {}, {} });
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
        ExecApprovalDialogPresenter presenter;
        bool timerRan = false;
        // A timer fires while the dialog is up: the event loop is the app's own, not a nested one.
        QTimer::singleShot(0, qApp, [&] {
            timerRan = true;
            ExecApprovalPromptDialog *dialog = openDialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->isModal());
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
            presenter.prompt(ExecApprovalPromptRequest { QStringLiteral("ls"), {}, {}, {}, {}, {}, {}, {} }));
        EXPECT_TRUE(timerRan);
        EXPECT_EQ(decision, c.expected) << c.button;
        EXPECT_TRUE(test::waitUntil([] { return openDialog() == nullptr; }));
    }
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
