#pragma once
// The main window's icon sidebar: new conversation, one button per tab, the user guide and the
// connection indicator. Holds no state: the selected tab and the connection flag are set by
// the main view, clicks are reported.

#include "Vantrel/MainWindow/VantrelTab.h"

#include <QAbstractButton>
#include <QHash>
#include <QWidget>

#include <functional>

namespace vantrel {

// A 32 × 32 rounded square with a symbol; the sidebar's buttons.
class SidebarButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { plain, selected, newChat };
    SidebarButton(QString symbol, int symbolSize, QWidget *parent = nullptr);
    void setLook(Look look);
    Look look() const { return m_look; }
    QSize sizeHint() const override { return { 32, 32 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_symbolSize;
    Look m_look = Look::plain;
};

class VantrelSidebar : public QWidget
{
    Q_OBJECT
public:
    explicit VantrelSidebar(QWidget *parent = nullptr);

    void setSelectedTab(VantrelTab tab);
    VantrelTab selectedTab() const { return m_selected; }
    void setConnected(bool connected);
    bool isConnected() const { return m_connected; }
    // No gateway is set up: the indicator is grey and says so rather than "Reconnecting…".
    void setGatewayConfigured(bool configured);
    void setReduceMotion(bool reduce);

    SidebarButton *tabButton(VantrelTab tab) const { return m_tabs.value(tab); }
    SidebarButton *newChatButton() const { return m_newChat; }
    SidebarButton *helpButton() const { return m_help; }
    QWidget *indicator() const { return m_indicator; }

Q_SIGNALS:
    void tabClicked(VantrelTab tab);
    void newChatClicked();
    void helpClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshIndicator();

    VantrelTab m_selected = VantrelTab::chat;
    bool m_connected = false;
    bool m_gatewayConfigured = true;
    bool m_reduceMotion = false;
    SidebarButton *m_newChat = nullptr;
    SidebarButton *m_help = nullptr;
    QWidget *m_indicator = nullptr;
    QHash<VantrelTab, SidebarButton *> m_tabs;
};

} // namespace vantrel
