#pragma once
// The history tab: a search field over the list of conversations (local sessions of a gateway
// on this machine, then the synced ones), pinned ones first. A click opens a conversation; each
// row offers pin and delete while hovered, and pin, rename, share and delete in its context
// menu. Deleting asks first. Titles and previews come from the gateway and the account service
// and are drawn as plain text. Relative times are redrawn every 30 s without a request.

#include "VantrelChatUI/ChatSessionRecords.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QStackedWidget;
class QTimer;

namespace vantrel {

class HistoryListModel;
class HistoryRenameSheet;
class HistoryRowsModel;
class SharePickerMenu;

class VantrelHistoryView : public QWidget
{
    Q_OBJECT
public:
    using Entry = chat::VantrelChatSessionEntry;

    // `model` is used, not owned; it must outlive the view (a live view owns its own).
    VantrelHistoryView(
        HistoryListModel &model, std::function<void(const QString &)> onSelectSession, QWidget *parent = nullptr);
    ~VantrelHistoryView() override;

    // The history tab of the running app: a model over the app's gateway connection that
    // reloads when the gateway reports a change and when the app becomes active.
    static VantrelHistoryView *createLive(std::function<void(const QString &)> onSelectSession, QWidget *parent);

    HistoryListModel &model() const { return m_model; }
    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_list; }
    QWidget *emptyState() const { return m_empty; }
    bool showsEmptyState() const;
    // The rows as shown, in order.
    QList<Entry> shownEntries() const;

    // The actions of a row (as its hover buttons and context menu run them).
    void openEntry(const Entry &entry);
    void beginRename(const Entry &entry);
    void confirmDelete(const Entry &entry);
    void share(const Entry &entry);
    QMenu *makeContextMenu(const Entry &entry);

    HistoryRenameSheet *renameSheet() const;
    QMessageBox *deleteConfirmation() const;
    SharePickerMenu *sharePicker() const;
    // How many times the relative times were redrawn by the timer.
    quint64 timestampTick() const { return m_tick; }
    void advanceTimestampTick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    HistoryListModel &m_model;
    std::function<void(const QString &)> m_onSelect;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_empty = nullptr;
    HistoryRowsModel *m_rows = nullptr;
    QTimer *m_tickTimer = nullptr;
    QPointer<HistoryRenameSheet> m_renameSheet;
    QPointer<QMessageBox> m_deleteBox;
    QPointer<SharePickerMenu> m_sharePicker;
    quint64 m_tick = 0;
};

} // namespace vantrel
