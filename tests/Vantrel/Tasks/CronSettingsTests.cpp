// The Tasks tab and the task editor sheet against the development gateway over loopback,
// widgets offscreen.

#include "DevGatewayChannelsHandlers.h"
#include "DevGatewayCronHandlers.h"
#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Tasks/CronJobsStore.h"
#include "Vantrel/Tasks/Widgets/CronJobEditor.h"
#include "Vantrel/Tasks/Widgets/CronSettings.h"
#include "VantrelProtocol/Json.h"

#include "../StatusItem/DevGatewayFixture.h"
#include "../Support/ViewTimers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace CronSettingsTests {

using namespace vantrel;
using protocol::AnyCodable;
using test::runVoidTask;
using test::waitUntil;

namespace {

AnyCodable json(const char *text)
{
    return *protocol::Json::parse(QByteArrayView(text));
}

AnyCodable::Object task(const QString &name, const char *schedule = R"({"kind":"every","everyMs":3600000})")
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("schedule"), json(schedule) },
        { QStringLiteral("sessionTarget"), QStringLiteral("main") },
        { QStringLiteral("wakeMode"), QStringLiteral("now") },
        { QStringLiteral("payload"),
            AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("systemEvent") },
                { QStringLiteral("text"), QStringLiteral("Text of ") + name } } } };
}

QStringList titles(const CronTaskListModel &rows)
{
    QStringList out;
    for (const CronTaskRow &row : rows.rows())
        out.append(row.title);
    return out;
}

int cardCount(const CronSettings &view)
{
    return int(view.taskRows().rows().size());
}

// A click on a part of a task's card, where the list paints it.
void clickPart(CronSettings &view, const QString &jobId, CronTaskCardDelegate::Part part)
{
    const QRect rect = view.partRect(jobId, part);
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(view.listView()->viewport(), Qt::LeftButton, {}, rect.center());
}

class TasksTab : public test::DevGatewayFixture
{
protected:
    void SetUp() override
    {
        DevGatewayFixture::SetUp();
        devgateway::channels::seedConfig(gateway->state());
        gateway->state().cronRunDurationMs = 5;
        configStore = std::make_unique<ConfigStore>(
            std::shared_ptr<ConfigGatewayRequester>(connection.get(), [](ConfigGatewayRequester *) {}),
            [] { return false; });
        appState = std::make_unique<AppState>(true);
        channels = std::make_unique<ChannelsStore>(
            ChannelsStore::Dependencies { connection.get(), configStore.get(), appState.get() }, false);
        CronJobsStore::Dependencies deps;
        deps.connection = connection.get();
        deps.makeNotifier = [] { return NotificationManager(nullptr, {}); };
        deps.eventRefreshDelay = std::chrono::milliseconds(10);
        store = std::make_unique<CronJobsStore>(std::move(deps));
    }
    void TearDown() override
    {
        tab.reset();
        store.reset();
        channels.reset();
        DevGatewayFixture::TearDown();
    }

    CronSettings &showTab()
    {
        CronSettings::Dependencies deps;
        deps.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
        deps.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        deps.openConversation = [this](const QString &key) { opened.append(key); };
        tab = std::make_unique<CronSettings>(store.get(), channels.get(), std::move(deps));
        tab->resize(760, 600);
        tab->show();
        return *tab;
    }

    QString addJob(const AnyCodable::Object &job)
    {
        const auto reply = devgateway::cron::cronAdd(gateway->state(), AnyCodable(job));
        return std::get<AnyCodable>(reply).find(QStringLiteral("id"))->asString();
    }

    std::unique_ptr<ConfigStore> configStore;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ChannelsStore> channels;
    std::unique_ptr<CronJobsStore> store;
    std::unique_ptr<CronSettings> tab;
    QStringList opened;
};

} // namespace

TEST_F(TasksTab, ShowingStartsBothStoresHidingStopsThem)
{
    CronSettings &view = showTab();
    EXPECT_TRUE(store->isStarted());
    EXPECT_TRUE(channels->isPolling());
    EXPECT_EQ(view.content(), CronSettings::Content::loading);
    EXPECT_FALSE(view.refreshButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return view.content() == CronSettings::Content::empty; }));
    EXPECT_TRUE(view.refreshButton()->isEnabled());
    EXPECT_FALSE(view.showsSchedulerBanner());
    EXPECT_FALSE(view.errorRowText());
    // The "fires in" ages tick while the tab is shown, and not while it is hidden.
    EXPECT_TRUE(test::viewTicks(view));
    view.hide();
    EXPECT_FALSE(store->isStarted());
    EXPECT_FALSE(channels->isPolling());
    EXPECT_FALSE(test::viewTicks(view));
    view.show();
    EXPECT_TRUE(store->isStarted());
    EXPECT_TRUE(channels->isPolling());
    EXPECT_TRUE(test::viewTicks(view));
}

TEST_F(TasksTab, CardsAreSortedAndUpdatedInPlace)
{
    const QString later = addJob(task(QStringLiteral("Later"), R"({"kind":"every","everyMs":7200000})"));
    addJob(task(QStringLiteral("Sooner"), R"({"kind":"every","everyMs":600000})"));
    AnyCodable::Object paused = task(QStringLiteral("Paused"));
    paused[QStringLiteral("enabled")] = false;
    addJob(paused);
    CronSettings &view = showTab();
    ASSERT_TRUE(waitUntil([&] { return cardCount(view) == 2; }));
    EXPECT_EQ(titles(view.taskRows()), (QStringList { QStringLiteral("Sooner"), QStringLiteral("Later") }));
    EXPECT_EQ(view.listView()->model()->rowCount(), 2);
    const CronTaskRow *row = view.row(later);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusWord, QStringLiteral("Pending"));
    EXPECT_TRUE(row->time->text.startsWith(QStringLiteral("Fires in ")));
    EXPECT_FALSE(row->delivery);
    EXPECT_EQ(view.listView()->model()->data(view.listView()->model()->index(1, 0), Qt::AccessibleTextRole),
        QStringLiteral("Later, Pending"));

    // A run that finishes updates the same row, and that row alone: nothing is rebuilt.
    QSignalSpy resets(view.listView()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(view.listView()->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(view.listView()->model(), &QAbstractItemModel::dataChanged);
    runVoidTask(connection->cronRun(later, true));
    ASSERT_TRUE(waitUntil([&] { return view.row(later)->statusWord == QStringLiteral("Done"); }));
    EXPECT_EQ(view.row(later)->time->text, QStringLiteral("Ran just now"));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    for (const QList<QVariant> &change : changed)
        EXPECT_EQ(change[0].toModelIndex().data().toString(), QStringLiteral("Later"));
}

TEST_F(TasksTab, TheListIsKeyboardReachable)
{
    const QString id = addJob(task(QStringLiteral("Only")));
    CronSettings &view = showTab();
    ASSERT_TRUE(waitUntil([&] { return cardCount(view) == 1; }));
    QListView *list = view.listView();
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Tasks"));
    EXPECT_NE(list->focusPolicy() & Qt::TabFocus, 0);
    list->setCurrentIndex(list->model()->index(0, 0));
    // Return opens the card's menu where the card is.
    QTest::keyClick(list, Qt::Key_Return);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    const QList<QAction *> actions = menu->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.first()->text(), QStringLiteral("Run now"));
    menu->close();
    // Delete asks first.
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(view.deleteConfirmation());
    EXPECT_EQ(view.confirmDelete()->id, id);
    view.deleteConfirmation()->reject();
}

TEST_F(TasksTab, TapToRetryRunsAFailedTaskAgain)
{
    const QString id = addJob(task(QStringLiteral("Flaky")));
    const QString fine = addJob(task(QStringLiteral("Fine")));
    for (AnyCodable &stored : gateway->state().cronJobs) {
        if (stored.find(QStringLiteral("id"))->asString() != id)
            continue;
        AnyCodable::Object object = stored.asObject();
        AnyCodable::Object state = object[QStringLiteral("state")].asObject();
        state.insert_or_assign(QStringLiteral("lastStatus"), QStringLiteral("error"));
        state.insert_or_assign(QStringLiteral("lastRunAtMs"), QDateTime::currentMSecsSinceEpoch());
        object.insert_or_assign(QStringLiteral("state"), AnyCodable(state));
        stored = AnyCodable(object);
    }
    CronSettings &view = showTab();
    ASSERT_TRUE(waitUntil([&] { return view.row(id) && view.row(id)->retryHint; }));
    EXPECT_TRUE(view.partRect(fine, CronTaskCardDelegate::Part::retry).isEmpty());
    // The card itself carries no action; the hint runs the task.
    clickPart(view, id, CronTaskCardDelegate::Part::card);
    EXPECT_TRUE(lastParams(QStringLiteral("cron.run")).isNull());
    clickPart(view, id, CronTaskCardDelegate::Part::retry);
    ASSERT_TRUE(waitUntil([&] { return !lastParams(QStringLiteral("cron.run")).isNull(); }));
    EXPECT_EQ(*lastParams(QStringLiteral("cron.run")).find(QStringLiteral("id")), AnyCodable(id));
    EXPECT_EQ(
        *lastParams(QStringLiteral("cron.run")).find(QStringLiteral("mode")), AnyCodable(QStringLiteral("force")));
}

TEST_F(TasksTab, BannerAndErrorRow)
{
    gateway->state().cronEnabled = false;
    gateway->failNextRequests(QStringLiteral("cron.list"), 1);
    CronSettings &view = showTab();
    ASSERT_TRUE(waitUntil([&] { return view.errorRowText().has_value(); }));
    EXPECT_TRUE(view.showsSchedulerBanner());
    EXPECT_EQ(view.content(), CronSettings::Content::empty);
    EXPECT_TRUE(view.errorRowText()->startsWith(QStringLiteral("cron.list: ")));
    // The next good refresh clears the error.
    view.refresh();
    ASSERT_TRUE(waitUntil([&] { return !view.errorRowText(); }));
}

TEST_F(TasksTab, MenuActionsRunPauseOpenAndDelete)
{
    AnyCodable::Object isolated = task(QStringLiteral("Briefing"));
    isolated[QStringLiteral("sessionTarget")] = QStringLiteral("isolated");
    isolated[QStringLiteral("payload")] = json(R"({"kind":"agentTurn","message":"Summarise"})");
    isolated[QStringLiteral("delivery")] = json(R"({"mode":"announce","channel":"telegram"})");
    const QString id = addJob(isolated);
    const QString mainJob = addJob(task(QStringLiteral("Stretch")));
    CronSettings &view = showTab();
    ASSERT_TRUE(waitUntil([&] { return cardCount(view) == 2; }));
    const CronTaskRow *row = view.row(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->delivery, QStringLiteral("Telegram"));

    std::unique_ptr<QMenu> menu(view.makeMenu(row->job, nullptr));
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts,
        (QStringList { QStringLiteral("Run now"), QStringLiteral("View conversation"), QStringLiteral("Edit\u2026"),
            QStringLiteral("-"), QStringLiteral("Pause"), QStringLiteral("-"), QStringLiteral("Delete\u2026") }));
    std::unique_ptr<QMenu> mainMenu(view.makeMenu(view.row(mainJob)->job, nullptr));
    for (QAction *action : mainMenu->actions())
        EXPECT_NE(action->text(), QStringLiteral("View conversation"));

    menu->actions()[1]->trigger();
    EXPECT_EQ(opened, QStringList { QStringLiteral("cron:") + id });

    // Run now with a job the gateway no longer knows shows the failure in the error row.
    gateway->state().cronJobs.clear();
    menu->actions()[0]->trigger();
    ASSERT_TRUE(waitUntil([&] { return view.errorRowText().has_value(); }));
    EXPECT_TRUE(view.errorRowText()->contains(QStringLiteral("unknown cron job")));
}

TEST_F(TasksTab, PausingTheLastTaskShowsTheEmptyState)
{
    const QString id = addJob(task(QStringLiteral("Only")));
    CronSettings &view = showTab();
    ASSERT_TRUE(waitUntil([&] { return cardCount(view) == 1; }));
    view.pause(view.taskRows().rows().first().job);
    ASSERT_TRUE(waitUntil([&] { return view.content() == CronSettings::Content::empty; }));
    EXPECT_EQ(cardCount(view), 0);
    EXPECT_FALSE(gateway->state().cronJobs.front().find(QStringLiteral("enabled"))->asBool());
    EXPECT_EQ(gateway->state().cronJobs.front().find(QStringLiteral("id"))->asString(), id);
}

TEST_F(TasksTab, DeletingAsksFirst)
{
    const QString id = addJob(task(QStringLiteral("  Water the plants ")));
    CronSettings &view = showTab();
    ASSERT_TRUE(waitUntil([&] { return cardCount(view) == 1; }));
    // The bin asks; Cancel keeps the task.
    clickPart(view, id, CronTaskCardDelegate::Part::remove);
    QMessageBox *box = view.deleteConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Delete this task?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Water the plants"));
    EXPECT_EQ(view.confirmDelete()->id, id);
    for (QAbstractButton *button : box->buttons())
        if (button->text() == QStringLiteral("Cancel"))
            button->click();
    ASSERT_TRUE(waitUntil([&] { return !view.deleteConfirmation(); }));
    EXPECT_FALSE(view.confirmDelete());
    EXPECT_EQ(gateway->state().cronJobs.size(), 1u);
    // Delete closes the alert at once; the card goes after the refresh.
    view.listView()->setCurrentIndex(view.listView()->model()->index(0, 0));
    QTest::keyClick(view.listView(), Qt::Key_Delete);
    box = view.deleteConfirmation();
    ASSERT_TRUE(box);
    box->findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
    EXPECT_FALSE(view.confirmDelete());
    ASSERT_TRUE(waitUntil([&] { return cardCount(view) == 0; }));
    EXPECT_TRUE(gateway->state().cronJobs.empty());
}

TEST_F(TasksTab, TheEditorCreatesAndChangesTasks)
{
    CronSettings &view = showTab();
    ASSERT_TRUE(waitUntil([&] { return view.content() == CronSettings::Content::empty; }));
    view.newTaskButton()->click();
    CronJobEditor *editor = view.editor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isModal());
    EXPECT_EQ(editor->titleText(), QStringLiteral("New task"));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("New task"));
    // Save on an empty form shows the message in the sheet.
    editor->saveButton()->click();
    EXPECT_EQ(editor->errorLabel()->text(), QStringLiteral("Name is required."));
    EXPECT_TRUE(editor->errorLabel()->isVisibleTo(editor));
    QTest::keyClicks(editor->nameField(), QStringLiteral("Stand up"));
    QTest::keyClicks(editor->systemEventField(), QStringLiteral("Stretch your legs"));
    editor->everyField()->clear();
    QTest::keyClicks(editor->everyField(), QStringLiteral("45m"));
    QTest::keyClick(editor->nameField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !view.editor() && cardCount(view) == 1; }));
    const AnyCodable added = lastParams(QStringLiteral("cron.add"));
    EXPECT_EQ(*added.find(QStringLiteral("schedule")), json(R"({"kind":"every","everyMs":2700000})"));
    EXPECT_EQ(*added.find(QStringLiteral("payload")), json(R"({"kind":"systemEvent","text":"Stretch your legs"})"));

    // Editing: the gateway refuses, the sheet stays open with the error; Escape cancels.
    const CronJob job = view.taskRows().rows().first().job;
    view.showEditor(job);
    editor = view.editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleText(), QStringLiteral("Edit task"));
    EXPECT_EQ(editor->everyField()->text(), QStringLiteral("45m"));
    gateway->failNextRequests(QStringLiteral("cron.update"), 1);
    editor->save();
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return editor->error().has_value(); }));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_TRUE(editor->error()->startsWith(QStringLiteral("cron.update: ")));
    EXPECT_EQ(view.editor(), editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !view.editor(); }));
}

TEST_F(TasksTab, TheSheetFollowsTheFormRules)
{
    runVoidTask(channels->refresh(false));
    ASSERT_TRUE(channels->snapshot());
    CronJobEditor editor(std::nullopt, channels.get(), QDateTime::currentDateTime());
    EXPECT_TRUE(editor.showsPayloadKindPicker());
    EXPECT_FALSE(editor.showsAgentTurnEditor());
    EXPECT_EQ(editor.sessionTargetPicker()->current(), QStringLiteral("main"));
    EXPECT_EQ(editor.scheduleKindPicker()->current(), QStringLiteral("every"));
    EXPECT_EQ(editor.everyField()->text(), QStringLiteral("1h"));

    // Choosing an agent turn under main moves the target to isolated.
    editor.payloadKindPicker()->button(QStringLiteral("agentTurn"))->click();
    EXPECT_EQ(editor.sessionTargetPicker()->current(), QStringLiteral("isolated"));
    EXPECT_FALSE(editor.showsPayloadKindPicker());
    EXPECT_TRUE(editor.showsAgentTurnEditor());
    EXPECT_TRUE(editor.showsDeliveryTarget());
    // Main again: back to a system event.
    editor.sessionTargetPicker()->button(QStringLiteral("main"))->click();
    EXPECT_EQ(editor.payloadKindPicker()->current(), QStringLiteral("systemEvent"));
    editor.sessionTargetPicker()->button(QStringLiteral("current"))->click();
    EXPECT_EQ(editor.form().payloadKind, CronJobEditorForm::PayloadKind::agentTurn);
    // Delivery "None" hides the target rows and keeps their values.
    editor.deliveryPicker()->button(QStringLiteral("none"))->click();
    EXPECT_FALSE(editor.showsDeliveryTarget());
    editor.deliveryPicker()->button(QStringLiteral("announce"))->click();
    EXPECT_TRUE(editor.showsDeliveryTarget());

    // Channels: "last" first, then the gateway's, each labelled.
    const QStringList options = editor.channelOptions();
    EXPECT_EQ(options.first(), QStringLiteral("last"));
    EXPECT_EQ(options.mid(1), channels->orderedChannelIds());
    EXPECT_EQ(editor.channelPicker()->optionIds(), options);
    EXPECT_TRUE(editor.channelPicker()->optionTexts().contains(QStringLiteral("Google Chat")));

    // Schedule kinds: cron comes filled in, at five minutes after opening.
    editor.scheduleKindPicker()->button(QStringLiteral("cron"))->click();
    EXPECT_EQ(editor.cronExprField()->text(), QStringLiteral("0 9 * * 3"));
    EXPECT_TRUE(editor.cronExprField()->isVisibleTo(&editor));
    EXPECT_FALSE(editor.everyField()->isVisibleTo(&editor));

    // Saving while a save runs does nothing; Escape still cancels.
    int saves = 0;
    int cancels = 0;
    QObject::connect(&editor, &CronJobEditor::saveRequested, &editor, [&] { ++saves; });
    QObject::connect(&editor, &CronJobEditor::cancelRequested, &editor, [&] { ++cancels; });
    editor.setSaving(true);
    editor.save();
    EXPECT_EQ(saves, 0);
    editor.reject();
    EXPECT_EQ(cancels, 1);
    editor.setSaving(false);
    editor.setError(QString());
    EXPECT_FALSE(editor.errorLabel()->isVisibleTo(&editor));
}

TEST_F(TasksTab, AJobChannelTheGatewayDoesNotListIsOffered)
{
    CronJob job = *protocol::decode<CronJob>(json(R"({"id":"j1","name":"n","enabled":true,"createdAtMs":1,
        "updatedAtMs":1,"schedule":{"kind":"cron","expr":"0 8 * * *","tz":"UTC"},"sessionTarget":"isolated",
        "wakeMode":"now","payload":{"kind":"agentTurn","message":"m"},
        "delivery":{"mode":"announce","channel":" matrix "},"state":{}})"));
    CronJobEditor editor(job, nullptr, QDateTime::currentDateTime());
    EXPECT_EQ(editor.channelOptions(), (QStringList { QStringLiteral("last"), QStringLiteral("matrix") }));
    EXPECT_EQ(editor.channelPicker()->current(), QStringLiteral("matrix"));
    EXPECT_EQ(editor.scheduleKindPicker()->current(), QStringLiteral("cron"));
    EXPECT_TRUE(editor.showsAgentTurnEditor());
}

} // namespace CronSettingsTests
