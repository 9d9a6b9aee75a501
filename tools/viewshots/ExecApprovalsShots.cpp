// The exec approval dialog (a full request and a bare one) and the exec approvals settings pane
// on both of its tabs, over a temporary approvals file with a few allowlist entries.
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsSettingsModel.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/ExecApprovalPromptDialog.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/SystemRunSettingsView.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "VantrelProtocol/Json.h"
#include "ViewShots.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>

using namespace vantrel;

VANTREL_VIEW_SHOT("exec-approval-dialog")
{
    ExecApprovalPromptRequest request;
    request.command = QStringLiteral("git -C ~/src/vantrel log --oneline -n 20 && npm run build --workspace packages/"
                                     "gateway-with-a-rather-long-name");
    request.cwd = QStringLiteral("/home/dev/src/vantrel");
    request.agentId = QStringLiteral("main");
    request.resolvedPath
        = QStringLiteral("/home/dev/.local/share/pnpm/nodejs/22.3.0/lib/node_modules/npm/bin/npm-cli.js");
    request.host = QStringLiteral("node");
    request.security = QStringLiteral("allowlist");
    request.ask = QStringLiteral("on-miss");
    request.env = ExecEnvironment {
        { QStringLiteral("NODE_ENV"), QStringLiteral("production") },
        { QStringLiteral("NODE_OPTIONS"),
            QStringLiteral("--require ./scripts/preload-telemetry-hooks.js --max-old-space-size=4096") },
        { QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Vantrel Agent") },
        { QStringLiteral("RELEASE_NOTES"), QStringLiteral("First line of the notes\nSecond line") },
        { QStringLiteral("RUST_LOG"), QStringLiteral("debug") },
        { QStringLiteral("PATH"), QStringLiteral("./node_modules/.bin:/usr/bin") },
    };
    // Shot as the user sees it after the moment its buttons wait.
    auto *dialog = new ExecApprovalPromptDialog(request, nullptr, std::chrono::milliseconds(0));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    shot.save(dialog, QStringLiteral("exec-approval-dialog"));
    delete dialog;

    ExecApprovalPromptRequest bare;
    bare.command = QStringLiteral("rm -rf ./build\nmake -j3");
    auto *plain = new ExecApprovalPromptDialog(bare, nullptr, std::chrono::milliseconds(0));
    plain->setAttribute(Qt::WA_DeleteOnClose, false);
    shot.save(plain, QStringLiteral("exec-approval-dialog-bare"));
    delete plain;
}

VANTREL_VIEW_SHOT("exec-approvals-settings")
{
    QTemporaryDir dir;
    const QByteArray previous = qgetenv("VANTREL_STATE_DIR");
    qputenv("VANTREL_STATE_DIR", dir.path().toUtf8());
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    QList<ExecAllowlistEntry> entries;
    auto add = [&](const QString &pattern, std::optional<double> lastUsed, std::optional<QString> command,
                   std::optional<QString> path) {
        entries.append(ExecAllowlistEntry { QUuid::createUuid(), pattern, lastUsed, command, path });
    };
    add(QStringLiteral("/usr/bin/git"), now - 5 * 60 * 1000, QStringLiteral("git status"),
        QStringLiteral("/usr/bin/git"));
    add(QStringLiteral("~/bin/*"), now - 26 * 3600 * 1000.0, QStringLiteral("deploy --dry-run"),
        QStringLiteral("/home/dev/bin/deploy"));
    add(QStringLiteral("/opt/homebrew/**"), std::nullopt, std::nullopt, std::nullopt);
    ExecApprovalsStore::updateAllowlist(QStringLiteral("main"), entries);
    ExecApprovalsStore::updateAllowlist(QStringLiteral("*"),
        { ExecAllowlistEntry { QUuid::createUuid(), QStringLiteral("/usr/bin/printf"), {}, {}, {} } });
    ExecApprovalsStore::updateAgentSettings(QStringLiteral("main"), [](ExecApprovalsAgent &agent) {
        agent.policy.security = ExecSecurity::allowlist;
        agent.policy.ask = ExecAsk::onMiss;
        agent.policy.autoAllowSkills = true;
    });

    ExecApprovalsSettingsModel::Environment env;
    env.loadConfig = []() -> QCoro::Task<protocol::AnyCodable::Object> {
        const std::optional<protocol::AnyCodable> config = protocol::Json::parse(
            QByteArrayLiteral(R"({"agents":{"list":[{"id":"main","default":true},{"id":"ops"}]}})"));
        co_return config->asObject();
    };
    env.skillBins = [](bool) -> QCoro::Task<QSet<QString>> {
        co_return QSet<QString> { QStringLiteral("git"), QStringLiteral("printf"), QStringLiteral("jq") };
    };
    env.syncQuickMode = [](ExecApprovalQuickMode) {};
    for (int tab : { 0, 1 }) {
        auto *model = new ExecApprovalsSettingsModel(env);
        SystemRunSettingsView view(model);
        // As tall as its content asks at that width (more under a larger desktop font).
        view.resize(560, std::max({ tab == 0 ? 260 : 430, view.heightForWidth(560), view.sizeHint().height() }));
        view.show();
        viewshots::ShotContext::waitFor([&] { return !model->skillBins().isEmpty(); }, 2000);
        view.showTab(tab);
        if (tab == 1)
            model->addEntry(QStringLiteral("echo"));
        shot.save(
            &view, tab == 0 ? QStringLiteral("exec-approvals-access") : QStringLiteral("exec-approvals-allowlist"));
    }
    // As the main window's Settings tab shows it: made first, then put into the dark window.
    {
        auto *model = new ExecApprovalsSettingsModel(env);
        auto *view = new SystemRunSettingsView(model);
        QWidget host;
        host.setPalette(VantrelTheme::palette());
        host.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        host.resize(560, std::max({ 430, view->heightForWidth(560), view->sizeHint().height() }));
        host.show();
        viewshots::ShotContext::waitFor([&] { return !model->skillBins().isEmpty(); }, 2000);
        shot.save(&host, QStringLiteral("exec-approvals-in-main-window"));
    }
    qputenv("VANTREL_STATE_DIR", previous);
}
