#pragma once
// The Tasks tab of the main window: the gateway scheduler's enabled tasks as cards, soonest
// first, a warning while the scheduler is off, the store's last error, a loading and an empty
// state, a refresh button and a "New task" button. The cards are rows of a list painted by
// CronTaskCardDelegate; a refresh merges the new list into the rows (a changed task repaints
// its row alone) and the list keeps its scroll position.
//
// Each card's menu (right click, the menu key, Shift+F10, or Return or Space on the current
// card) runs the task at once, opens its conversation, edits, pauses or deletes it; Delete on
// the current card, or its bin, asks to delete; "Tap to retry" beside a failed task runs it
// again.
//
// While on screen the tab keeps the task store and the channels store's polling running. The
// editor sheet opens from "New task" and each card's "Edit…"; deleting asks first.

#include "Vantrel/Connection/CronModels.h"
#include "Vantrel/Tasks/CronTaskListModel.h"
#include "Vantrel/Tasks/Widgets/CronJobEditor.h"
#include "Vantrel/Tasks/Widgets/CronTaskCardDelegate.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace vantrel {

class ChannelsStore;
class CronJobsStore;

class CronSettings : public QWidget
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // Milliseconds since the epoch, now.
        std::function<qint64()> nowMs;
        QLocale locale;
        // Opens the chat on a session (the chat panel's manager in the app).
        std::function<void(const QString &sessionKey)> openConversation;
    };

    CronSettings(CronJobsStore *store, ChannelsStore *channels, Dependencies dependencies, QWidget *parent = nullptr);
    ~CronSettings() override;

    enum class Content { loading, list, empty };

    // ---- for tests and screenshots ----
    Content content() const;
    bool showsSchedulerBanner() const;
    std::optional<QString> errorRowText() const;
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *newTaskButton() const { return m_newTask; }
    QListView *listView() const { return m_list; }
    // The cards' rows in their shown order.
    const CronTaskListModel &taskRows() const { return *m_rows; }
    const CronTaskRow *row(const QString &jobId) const;
    // Where a part of a task's card is, in the list's viewport; empty when it is not listed.
    QRect partRect(const QString &jobId, CronTaskCardDelegate::Part part) const;
    QMessageBox *deleteConfirmation() const { return m_deleteBox; }
    CronJobEditor *editor() const { return m_editor; }
    const std::optional<CronJob> &confirmDelete() const { return m_confirmDelete; }

    // The tab's actions, as the controls call them.
    void refresh();
    void showEditor(const std::optional<CronJob> &job);
    void askToDelete(const CronJob &job);
    void runNow(const CronJob &job);
    void pause(const CronJob &job);
    void openConversation(const QString &sessionKey);
    // A card's menu (the caller owns it).
    QMenu *makeMenu(const CronJob &job, QWidget *parent);
    QCoro::Task<void> save(protocol::AnyCodable::Object payload);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void popUpMenu(int row, const QPoint &globalPos);
    void activate(int row, CronTaskCardDelegate::Part part);
    // The current card when the list has one.
    std::optional<CronJob> currentJob() const;
    void updateBanner();
    void updateError();
    void closeEditor();

    // The store may go before the main window that holds this tab when the app quits.
    QPointer<CronJobsStore> m_store;
    ChannelsStore *m_channels;
    Dependencies m_deps;

    QToolButton *m_refresh = nullptr;
    QToolButton *m_newTask = nullptr;
    QWidget *m_banner = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    QStackedWidget *m_states = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_loading = nullptr;
    QListView *m_list = nullptr;
    CronTaskListModel *m_rows = nullptr;
    CronTaskCardDelegate *m_delegate = nullptr;

    std::optional<CronJob> m_confirmDelete;
    QPointer<QMessageBox> m_deleteBox;
    QPointer<CronJobEditor> m_editor;
    std::optional<CronJob> m_editingJob;
    bool m_isSaving = false;
    bool m_shown = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantrel
