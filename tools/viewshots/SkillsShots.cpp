// The Skills tab live against the in-process development gateway: every filter, a row
// installing, the error banner over a kept list, and the environment editor.
#include "DevGateway.h"
#include "DevGatewayConnection.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Skills/Widgets/EnvEditorDialog.h"
#include "Vantrel/Skills/Widgets/SkillRow.h"
#include "Vantrel/Skills/Widgets/SkillsSettings.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Async/Detached.h"
#include "ViewShots.h"

#include <QLineEdit>
#include <QPushButton>

using namespace vantrel;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString token = u"shots-token"_s;

struct LiveSkills
{
    explicit LiveSkills(ConnectionMode mode)
    {
        gateway.reset(devgateway::DevGateway::start(0, token, QString()));
        if (!gateway)
            return;
        connection = viewshots::devGatewayConnection(gateway->url(), token);
        state = std::make_unique<AppState>(true);
        state->setConnectionMode(mode);
        SkillsSettingsModel::Environment env;
        env.gateway = SkillsGateway::over(connection.get());
        AppState *appState = state.get();
        env.connectionMode = [appState] { return appState->connectionMode(); };
        env.switchToLocal = []() -> QCoro::Task<bool> { co_return false; };
        model = std::make_unique<SkillsSettingsModel>(std::move(env));
        pane = std::make_unique<SkillsSettings>(
            SkillsSettings::Dependencies { model.get(), appState, [](const QUrl &) {}, false });
        pane->resize(760, 720);
        runDetached(model->refresh(), QStringLiteral("refresh the skills"));
        viewshots::ShotContext::waitFor([this] { return !model->skills().isEmpty() && !model->isLoading(); }, 5000);
    }

    SkillRow *row(const QString &name) const
    {
        for (SkillRow *r : pane->visibleRows()) {
            if (r->skill().name == name)
                return r;
        }
        return nullptr;
    }

    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<AppState> state;
    std::unique_ptr<SkillsSettingsModel> model;
    std::unique_ptr<SkillsSettings> pane;
};

} // namespace

VANTREL_VIEW_SHOT("skills-all")
{
    LiveSkills live(ConnectionMode::remote);
    shot.save(live.pane.get(), u"skills-all"_s);
}

VANTREL_VIEW_SHOT("skills-filters")
{
    LiveSkills live(ConnectionMode::local);
    live.pane->setFilter(SkillsFilter::ready);
    shot.save(live.pane.get(), u"skills-ready"_s);
    live.pane->setFilter(SkillsFilter::needsSetup);
    shot.save(live.pane.get(), u"skills-needs-setup"_s);
    live.pane->setFilter(SkillsFilter::disabled);
    shot.save(live.pane.get(), u"skills-disabled"_s);
}

VANTREL_VIEW_SHOT("skills-installing")
{
    LiveSkills live(ConnectionMode::remote);
    live.gateway->state().skillsInstallDelayMs = 60000;
    live.pane->setFilter(SkillsFilter::needsSetup);
    if (SkillRow *row = live.row(u"apple-reminders"_s); row && !row->installButtons().isEmpty())
        row->installButtons().constFirst()->click();
    viewshots::ShotContext::waitFor([&] { return !live.model->busySkills().isEmpty(); }, 2000);
    shot.save(live.pane.get(), u"skills-installing"_s);
}

VANTREL_VIEW_SHOT("skills-error")
{
    LiveSkills live(ConnectionMode::local);
    runDetached(live.model->setEnabled(u"summarize"_s, true), QStringLiteral("enable a skill"));
    viewshots::ShotContext::waitFor([&] { return live.model->busySkills().isEmpty(); }, 3000);
    live.gateway->state().failNext[u"skills.status"_s] = 1;
    runDetached(live.model->refresh(), QStringLiteral("refresh the skills"));
    viewshots::ShotContext::waitFor([&] { return live.model->error().has_value(); }, 3000);
    shot.save(live.pane.get(), u"skills-error"_s);
}

VANTREL_VIEW_SHOT("skills-env-editor")
{
    LiveSkills live(ConnectionMode::local);
    live.pane->openEnvEditor(EnvEditorState { u"notion"_s, u"notion"_s, u"NOTION_API_KEY"_s, true });
    if (EnvEditorDialog *dialog = live.pane->envEditor()) {
        dialog->field()->setText(u"secret_abc123"_s);
        shot.save(dialog, u"skills-env-editor"_s);
        dialog->reject();
    }
    live.pane->openEnvEditor(EnvEditorState { u"notion"_s, u"notion"_s, u"NOTION_WORKSPACE"_s, false });
    if (EnvEditorDialog *dialog = live.pane->envEditor()) {
        shot.save(dialog, u"skills-env-editor-empty"_s);
        dialog->reject();
    }
}
