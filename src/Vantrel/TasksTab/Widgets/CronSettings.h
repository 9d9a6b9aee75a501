#pragma once
// The Tasks tab of the main window: the gateway scheduler's enabled tasks as cards, soonest
// first, a warning while the scheduler is off, the store's last error, a loading and an empty
// state, a refresh button and a "New task" button. Cards are kept by task id, so a refresh
// updates them in place and the list keeps its scroll position.
//
// While on screen the tab keeps the task store and the channels store's polling running. The
// editor sheet opens from "New task" and each card's "Edit…"; deleting asks first.

#include "Vantrel/Tasks/CronModels.h"
#include "Vantrel/TasksTab/Widgets/CronJobEditor.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vantrel {

class ChannelsStore;
class CronJobsStore;
class CronTaskCard;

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
    QScrollArea *listScrollArea() const { return m_scroll; }
    // The cards in their shown order.
    QList<CronTaskCard *> cards() const;
    CronTaskCard *card(const QString &jobId) const { return m_cards.value(jobId); }
    QMessageBox *deleteConfirmation() const { return m_deleteBox; }
    CronJobEditor *editor() const { return m_editor; }
    const std::optional<CronJob> &confirmDelete() const { return m_confirmDelete; }

    // The tab's actions, as the controls call them.
    void refresh();
    void showEditor(const std::optional<CronJob> &job);
    void askToDelete(const CronJob &job);
    void runNow(const CronJob &job);
    void pause(const CronJob &job);
    QCoro::Task<void> save(protocol::AnyCodable::Object payload);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    // With refreshTimes, every card's time label is made again (they age).
    void rebuildCards(bool refreshTimes);
    void updateCards(const QList<CronJob> &visible, bool refreshTimes);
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
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    QHash<QString, CronTaskCard *> m_cards;
    QList<QString> m_order;

    std::optional<CronJob> m_confirmDelete;
    QPointer<QMessageBox> m_deleteBox;
    QPointer<CronJobEditor> m_editor;
    std::optional<CronJob> m_editingJob;
    bool m_isSaving = false;
    bool m_shown = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantrel
