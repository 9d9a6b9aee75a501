#pragma once
// The settings window's "Channels" tab: a sidebar of the gateway's channels, set up
// ("Configured") and not ("Available"), and the selected channel's detail: its status, its
// actions (refresh, log out, link WhatsApp by QR code) and its configuration form.
//
// Everything shown comes from the shared channels store; the tab adds only its selection. While
// the tab is shown it keeps the store's status polling running (start() on show, stop() on
// hide). The selection is kept while an equal item is listed, else it moves to the first listed
// channel. Buttons start one store operation each and never wait for it. Main thread only.

#include "Vantrel/ChannelsPane/ChannelStatusTexts.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vantrel {

class ChannelConfigFormView;
class ChannelsStore;
class SettingsRefreshButton;
class SettingsSidebarScroll;
class StatusPill;

class ChannelsSettings : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    ChannelsSettings(ChannelsStore *store, Clock now, QWidget *parent = nullptr);
    ~ChannelsSettings() override;

    const std::optional<ChannelItem> &selectedChannel() const { return m_selected; }
    void selectChannel(const ChannelItem &item);

    // ---- for tests and screenshots ----
    QStringList sidebarSectionTitles() const;
    QList<ChannelItem> sidebarItems() const;
    bool showsEmptyDetail() const;
    QString headerStatusText() const;
    QString headerLastCheckText() const;
    std::optional<QString> headerDetailsText() const;
    bool headerShowsError() const;
    QPushButton *saveButton() const { return m_save; }
    QPushButton *reloadButton() const { return m_reload; }
    QPushButton *logoutButton() const { return m_logout; }
    QPushButton *showQrButton() const { return m_showQr; }
    QPushButton *relinkButton() const { return m_relink; }
    SettingsRefreshButton *refreshButton() const { return m_refresh; }
    QLabel *qrImageLabel() const { return m_qrImage; }
    QLabel *loginMessageLabel() const { return m_loginMessage; }
    QLabel *configStatusLabel() const { return m_configStatus; }
    ChannelConfigFormView *configForm() const { return m_configForm; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void snapshotChanged();
    void ensureSelection();
    void rebuildSidebar();
    void updateSidebar();
    void rebuildDetail();
    void updateHeader();
    void updateActions();
    void updateLinking();
    void updateConfigEditor();
    QWidget *buildHeader(const ChannelItem &channel);
    QWidget *buildLinkingSection();
    QWidget *buildConfigEditorSection(const QString &channelId);
    QColor tintColor(ChannelTint tint) const;

    ChannelsStore *m_store;
    Clock m_now;
    std::optional<ChannelItem> m_selected;
    QList<ChannelItem> m_ordered;
    QList<ChannelItem> m_sidebarItems;
    QStringList m_sectionTitles;

    SettingsSidebarScroll *m_sidebar;
    QList<QAbstractButton *> m_rows;
    QStackedWidget *m_detailStack;
    QWidget *m_emptyDetail;
    QScrollArea *m_detailScroll;
    QWidget *m_detail = nullptr;

    // Widgets of the current detail (null when it has none of them).
    QLabel *m_title = nullptr;
    StatusPill *m_statusBadge = nullptr;
    QLabel *m_lastCheck = nullptr;
    StatusPill *m_errorBadge = nullptr;
    QLabel *m_details = nullptr;
    QPushButton *m_logout = nullptr;
    SettingsRefreshButton *m_refresh = nullptr;
    QLabel *m_loginMessage = nullptr;
    QLabel *m_qrImage = nullptr;
    QPushButton *m_showQr = nullptr;
    QWidget *m_showQrSpinner = nullptr;
    QPushButton *m_relink = nullptr;
    ChannelConfigFormView *m_configForm = nullptr;
    QLabel *m_configStatus = nullptr;
    QPushButton *m_save = nullptr;
    QWidget *m_saveSpinner = nullptr;
    QPushButton *m_reload = nullptr;
};

} // namespace vantrel
