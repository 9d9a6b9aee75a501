#pragma once
// The settings window's "Sessions" pane: read-only, every session the gateway lists (all kinds,
// no activity filter, no limit) with its kind and flag badges, context gauge, model, token
// counts, session id and age. Loads once when first shown and again on Refresh; a failure
// empties the list and shows the error text in its place. Loads never overlap.

#include "Vantrel/Sessions/SessionLoading.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;

namespace vantrel {

class SettingsRefreshButton;
class SessionsListModel;

class SessionsSettings : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // isPreview: a pane for screenshots and design work that never loads.
    SessionsSettings(SessionListLoading *loader, Clock now, bool isPreview = false, QWidget *parent = nullptr);
    ~SessionsSettings() override;

    // Starts a load unless one is running (or this is a preview); finishes when it ends.
    QCoro::Task<void> refresh();

    // Shows rows as if loaded (previews and screenshots).
    void showRows(const QList<SessionRow> &rows, const std::optional<QString> &errorMessage = std::nullopt);

    const QList<SessionRow> &rows() const;
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool isLoading() const { return m_loading; }
    bool hasLoaded() const { return m_hasLoaded; }
    bool showsEmptyState() const;
    QListView *listView() const { return m_list; }
    SettingsRefreshButton *refreshButton() const { return m_refresh; }

    static QString emptyText();

Q_SIGNALS:
    void loadFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setLoading(bool loading);
    void applyState();
    void placeError();

    SessionListLoading *m_loader;
    Clock m_now;
    bool m_isPreview;
    std::optional<QString> m_errorMessage;
    bool m_loading = false;
    bool m_hasLoaded = false;
    CancellationToken m_token;
    SettingsRefreshButton *m_refresh;
    QLabel *m_empty;
    QLabel *m_error;
    QListView *m_list;
    SessionsListModel *m_model;
};

} // namespace vantrel
