// The Tasks tab live against the in-process development gateway's scheduler: cards of every
// status (and one with the keyboard on it), the scheduler-off banner with an error row, the
// empty and loading states, a card's menu, the delete alert, and the task editor new and
// editing each schedule and payload kind, with a validation message.
#include "DevGateway.h"
#include "DevGatewayChannelsHandlers.h"
#include "DevGatewayConnection.h"
#include "DevGatewayCronHandlers.h"
#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Tasks/CronJobsStore.h"
#include "Vantrel/Tasks/Widgets/CronJobEditor.h"
#include "Vantrel/Tasks/Widgets/CronSettings.h"
#include "ViewShots.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>

using namespace vantrel;

namespace {

struct LiveTasks
{
    enum class Seed { tasks, none };

    explicit LiveTasks(Seed seed = Seed::tasks, bool schedulerOff = false, bool neverAnswer = false)
    {
        gateway.reset(devgateway::DevGateway::start(0, token, QString()));
        if (!gateway)
            return;
        devgateway::channels::seedConfig(gateway->state());
        if (seed == Seed::tasks)
            devgateway::cron::seedJobs(gateway->state());
        if (schedulerOff)
            devgateway::cron::setSchedulerEnabled(gateway->state(), false);
        if (neverAnswer)
            gateway->setReplyDelay(QStringLiteral("cron.list"), -1);
        connection = viewshots::devGatewayConnection(gateway->url(), token);
        configStore = std::make_unique<ConfigStore>(
            std::shared_ptr<ConfigGatewayRequester>(connection.get(), [](ConfigGatewayRequester *) {}),
            [] { return false; });
        appState = std::make_unique<AppState>(true);
        channels = std::make_unique<ChannelsStore>(
            ChannelsStore::Dependencies { connection.get(), configStore.get(), appState.get() }, false);
        CronJobsStore::Dependencies deps;
        deps.connection = connection.get();
        deps.makeNotifier = [] { return NotificationManager(nullptr, {}); };
        store = std::make_unique<CronJobsStore>(std::move(deps));
        CronSettings::Dependencies tabDeps;
        tabDeps.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
        tabDeps.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        tab = std::make_unique<CronSettings>(store.get(), channels.get(), std::move(tabDeps));
        tab->resize(760, 640);
        tab->show();
        if (!neverAnswer)
            viewshots::ShotContext::waitFor(
                [this] { return !store->isLoadingJobs() && (store->statusMessage() || !store->jobs().isEmpty()); },
                5000);
        viewshots::ShotContext::waitFor([this] { return channels->snapshot().has_value(); }, 5000);
    }

    CronJob job(const QString &id) const
    {
        for (const CronJob &j : store->jobs())
            if (j.id == id)
                return j;
        return {};
    }

    const QString token = QStringLiteral("viewshots");
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<ConfigStore> configStore;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ChannelsStore> channels;
    std::unique_ptr<CronJobsStore> store;
    std::unique_ptr<CronSettings> tab;
};

void saveEditor(viewshots::ShotContext &shot, LiveTasks &live, const std::optional<QString> &jobId, const QString &name,
    const std::function<void(CronJobEditor *)> &prepare = {})
{
    live.tab->showEditor(jobId ? std::optional<CronJob>(live.job(*jobId)) : std::nullopt);
    CronJobEditor *editor = live.tab->editor();
    if (!editor)
        return;
    // Roomier than its first size, as far as the screen allows (the app fits a resized window),
    // once shown, as a window grows with its content.
    shot.present(editor);
    editor->resize(760, 900);
    if (prepare)
        prepare(editor);
    shot.save(editor, name);
    editor->reject();
}

} // namespace

VANTREL_VIEW_SHOT("tasks-list")
{
    LiveTasks live;
    if (live.tab)
        shot.save(live.tab.get(), QStringLiteral("tasks-list"));
}

// The list with the keyboard on its second card: that card is outlined in the accent colour.
VANTREL_VIEW_SHOT("tasks-list-focus")
{
    LiveTasks live;
    if (!live.tab || live.tab->taskRows().rows().size() < 2)
        return;
    QListView *list = live.tab->listView();
    live.tab->activateWindow();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(1, 0));
    viewshots::ShotContext::waitFor([list] { return list->hasFocus(); }, 2000);
    shot.save(live.tab.get(), QStringLiteral("tasks-list-focus"));
}

VANTREL_VIEW_SHOT("tasks-banner")
{
    LiveTasks live(LiveTasks::Seed::tasks, true);
    if (!live.tab)
        return;
    live.store->setLastError(QStringLiteral("cron.run: [NOT_FOUND] unknown cron job"));
    shot.save(live.tab.get(), QStringLiteral("tasks-banner"));
}

VANTREL_VIEW_SHOT("tasks-empty")
{
    LiveTasks live(LiveTasks::Seed::none);
    if (live.tab)
        shot.save(live.tab.get(), QStringLiteral("tasks-empty"));
}

VANTREL_VIEW_SHOT("tasks-loading")
{
    LiveTasks live(LiveTasks::Seed::none, false, true);
    if (live.tab)
        shot.save(live.tab.get(), QStringLiteral("tasks-loading"));
}

VANTREL_VIEW_SHOT("tasks-menu")
{
    LiveTasks live;
    if (!live.tab)
        return;
    const QString id = QStringLiteral("morning-briefing");
    const QRect card = live.tab->partRect(id, CronTaskCardDelegate::Part::card);
    if (card.isEmpty())
        return;
    QMenu *menu = live.tab->makeMenu(live.job(id), live.tab.get());
    menu->popup(live.tab->listView()->viewport()->mapToGlobal(QPoint(card.left() + 40, card.center().y())));
    shot.save(menu, QStringLiteral("tasks-menu"));
    delete menu;
}

VANTREL_VIEW_SHOT("tasks-delete")
{
    LiveTasks live;
    if (!live.tab || live.tab->taskRows().rows().isEmpty())
        return;
    live.tab->askToDelete(live.job(QStringLiteral("weekly-report")));
    if (QMessageBox *box = live.tab->deleteConfirmation())
        shot.save(box, QStringLiteral("tasks-delete"));
}

VANTREL_VIEW_SHOT("tasks-editor-new")
{
    LiveTasks live;
    if (live.tab)
        saveEditor(shot, live, std::nullopt, QStringLiteral("tasks-editor-new"));
}

VANTREL_VIEW_SHOT("tasks-editor-invalid")
{
    LiveTasks live;
    if (!live.tab)
        return;
    saveEditor(shot, live, std::nullopt, QStringLiteral("tasks-editor-invalid"), [](CronJobEditor *editor) {
        editor->scheduleKindPicker()->button(QStringLiteral("every"))->click();
        editor->everyField()->setText(QStringLiteral("soon"));
        editor->save();
    });
}

VANTREL_VIEW_SHOT("tasks-editor-every")
{
    LiveTasks live;
    if (live.tab)
        saveEditor(shot, live, QStringLiteral("stretch-break"), QStringLiteral("tasks-editor-every"));
}

VANTREL_VIEW_SHOT("tasks-editor-cron")
{
    LiveTasks live;
    if (live.tab)
        saveEditor(shot, live, QStringLiteral("morning-briefing"), QStringLiteral("tasks-editor-cron"));
}

VANTREL_VIEW_SHOT("tasks-editor-at")
{
    LiveTasks live;
    if (live.tab)
        saveEditor(shot, live, QStringLiteral("pay-rent"), QStringLiteral("tasks-editor-at"));
}

VANTREL_VIEW_SHOT("tasks-editor-session")
{
    LiveTasks live;
    if (live.tab)
        saveEditor(shot, live, QStringLiteral("weekly-report"), QStringLiteral("tasks-editor-session"));
}
