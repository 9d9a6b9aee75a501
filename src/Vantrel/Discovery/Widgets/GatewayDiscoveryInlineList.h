#pragma once
// The compact list of discovered gateways inside the remote connection settings (hosted by
// onboarding and the General pane): the discovery status line, then up to six gateways, each
// with its name and what picking it would fill in (the SSH target or the gateway URL, by the
// current transport), the row matching the current setting marked as selected. A click, or
// Return/Space on the focused row, hands the gateway to the owner (gatewaySelected), which
// applies it. The view neither starts nor stops discovery.

#include "VantrelDiscovery/DiscoveredGateway.h"

#include "Vantrel/Support/ConnectionMode.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace vantrel {

class GatewayDiscoveryModel;
class GatewayDiscoveryRow;

class GatewayDiscoveryInlineList : public QWidget
{
    Q_OBJECT
public:
    explicit GatewayDiscoveryInlineList(GatewayDiscoveryModel *discovery, QWidget *parent = nullptr);

    void setCurrentTarget(const std::optional<QString> &target);
    void setCurrentUrl(const std::optional<QString> &url);
    void setTransport(RemoteTransport transport);

    struct DisplayInfo
    {
        QString label;
        bool selected = false;
    };
    DisplayInfo displayInfo(const DiscoveredGateway &gateway) const;

    // For tests and screenshots.
    QList<GatewayDiscoveryRow *> rows() const { return m_rows; }
    std::optional<QString> hoveredGatewayID() const { return m_hoveredID; }
    QString statusText() const;
    bool showsEmptyText() const;

Q_SIGNALS:
    void gatewaySelected(const vantrel::DiscoveredGateway &gateway);

private:
    void rebuild();
    void refreshRows();
    void hoverEntered(const QString &id);
    void hoverLeft(const QString &id);
    void moveFocus(GatewayDiscoveryRow *from, int step);

    QPointer<GatewayDiscoveryModel> m_discovery;
    std::optional<QString> m_currentTarget;
    std::optional<QString> m_currentUrl;
    RemoteTransport m_transport = RemoteTransport::ssh;
    std::optional<QString> m_hoveredID;
    QLabel *m_statusIcon;
    QLabel *m_status;
    QLabel *m_empty;
    QFrame *m_panel;
    QVBoxLayout *m_panelLayout;
    QList<GatewayDiscoveryRow *> m_rows;
};

// One gateway: name (semibold), the label (monospaced, elided in the middle), the selection
// mark; drawn on the selectable-row chrome.
class GatewayDiscoveryRow : public QWidget
{
    Q_OBJECT
public:
    explicit GatewayDiscoveryRow(QWidget *parent = nullptr);

    void setContent(const DiscoveredGateway &gateway, const QString &label, bool selected, bool hovered);
    const DiscoveredGateway &gateway() const { return m_gateway; }
    QString label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void activated();
    void entered();
    void left();
    void stepFocus(int step);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    DiscoveredGateway m_gateway;
    QString m_label;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_pressed = false;
    class SelectionStateIndicator *m_indicator;
};

} // namespace vantrel
