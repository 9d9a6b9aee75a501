#include "GatewayDiscoveryInlineList.h"

#include "Vantrel/Discovery/GatewayDiscoverySelection.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/SelectionStateIndicator.h"

#include "VantrelDiscovery/GatewayDiscoveryModel.h"

#include <QEnterEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace vantrel {

namespace {

constexpr int rowPaddingX = 10;
constexpr int rowPaddingY = 8;
constexpr int indicatorGap = 8;

QFont detailFont(QFont font)
{
    font.setPointSizeF(std::max(font.pointSizeF() * 0.85, 7.0));
    return font;
}

QColor secondaryColor(const QPalette &palette)
{
    return ReadableColors::faded(palette, 0.62);
}

} // namespace

GatewayDiscoveryInlineList::GatewayDiscoveryInlineList(GatewayDiscoveryModel *discovery, QWidget *parent)
    : QWidget(parent)
    , m_discovery(discovery)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_statusIcon = new QLabel(this);
    const QIcon icon = QIcon::fromTheme(QStringLiteral("network-wireless"),
        QIcon::fromTheme(QStringLiteral("network-workgroup"), style()->standardIcon(QStyle::SP_DriveNetIcon)));
    m_statusIcon->setPixmap(icon.pixmap(12, 12));
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    // A long status (the Avahi daemon not running) wraps in a narrow pane rather than being cut.
    m_status->setWordWrap(true);
    m_status->setFont(detailFont(font()));
    QPalette secondary = m_status->palette();
    secondary.setColor(QPalette::WindowText, secondaryColor(palette()));
    m_status->setPalette(secondary);
    statusRow->addWidget(m_statusIcon, 0, Qt::AlignTop);
    statusRow->addWidget(m_status, 1);
    layout->addLayout(statusRow);

    m_empty = new QLabel(QStringLiteral("No gateways found yet."), this);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setFont(detailFont(font()));
    m_empty->setPalette(secondary);
    layout->addWidget(m_empty);

    m_panel = new QFrame(this);
    m_panel->setAutoFillBackground(true);
    m_panel->setBackgroundRole(QPalette::Base);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(4, 4, 4, 4);
    m_panelLayout->setSpacing(2);
    layout->addWidget(m_panel);

    if (m_discovery) {
        connect(m_discovery, &GatewayDiscoveryModel::gatewaysChanged, this, &GatewayDiscoveryInlineList::rebuild);
        connect(m_discovery, &GatewayDiscoveryModel::statusTextChanged, this,
            [this] { m_status->setText(m_discovery->statusText()); });
        m_status->setText(m_discovery->statusText());
    }
    setTransport(m_transport);
    rebuild();
}

QString GatewayDiscoveryInlineList::statusText() const
{
    return m_status->text();
}

bool GatewayDiscoveryInlineList::showsEmptyText() const
{
    return !m_empty->isHidden();
}

void GatewayDiscoveryInlineList::setCurrentTarget(const std::optional<QString> &target)
{
    m_currentTarget = target;
    refreshRows();
}

void GatewayDiscoveryInlineList::setCurrentUrl(const std::optional<QString> &url)
{
    m_currentUrl = url;
    refreshRows();
}

void GatewayDiscoveryInlineList::setTransport(RemoteTransport transport)
{
    m_transport = transport;
    setToolTip(transport == RemoteTransport::direct
            ? QStringLiteral("Click a discovered gateway to fill the gateway URL.")
            : QStringLiteral("Click a discovered gateway to fill the SSH target."));
    refreshRows();
}

GatewayDiscoveryInlineList::DisplayInfo GatewayDiscoveryInlineList::displayInfo(const DiscoveredGateway &gateway) const
{
    std::optional<QString> label;
    std::optional<QString> current;
    if (m_transport == RemoteTransport::direct) {
        label = GatewayDiscoveryHelpers::directGatewayUrl(gateway.serviceHost, gateway.servicePort);
        current = m_currentUrl;
    } else {
        label = GatewayDiscoveryHelpers::sshTarget(gateway);
        current = m_currentTarget;
    }
    if (!label)
        return { QStringLiteral("Gateway pairing only"), false };
    return { *label, current.value_or(QString()).trimmed() == *label };
}

void GatewayDiscoveryInlineList::rebuild()
{
    const QList<DiscoveredGateway> gateways = m_discovery ? m_discovery->gateways() : QList<DiscoveredGateway> {};
    const int count = int(std::min<qsizetype>(gateways.size(), GatewayDiscoveryModel::maxListedGateways));
    // Rows are reused so that focus stays where it was across refreshes.
    while (m_rows.size() > count)
        delete m_rows.takeLast();
    while (m_rows.size() < count) {
        auto *row = new GatewayDiscoveryRow(m_panel);
        m_panelLayout->addWidget(row);
        connect(row, &GatewayDiscoveryRow::activated, this, [this, row] { Q_EMIT gatewaySelected(row->gateway()); });
        connect(row, &GatewayDiscoveryRow::entered, this, [this, row] { hoverEntered(row->gateway().stableID); });
        connect(row, &GatewayDiscoveryRow::left, this, [this, row] { hoverLeft(row->gateway().stableID); });
        connect(row, &GatewayDiscoveryRow::stepFocus, this, [this, row](int step) { moveFocus(row, step); });
        m_rows.append(row);
    }
    for (int i = 0; i < count; ++i) {
        const DisplayInfo info = displayInfo(gateways[i]);
        m_rows.at(i)->setContent(gateways[i], info.label, info.selected, m_hoveredID == gateways[i].stableID);
    }
    m_empty->setVisible(gateways.isEmpty());
    m_panel->setVisible(!gateways.isEmpty());
}

void GatewayDiscoveryInlineList::refreshRows()
{
    for (GatewayDiscoveryRow *row : std::as_const(m_rows)) {
        const DisplayInfo info = displayInfo(row->gateway());
        row->setContent(row->gateway(), info.label, info.selected, m_hoveredID == row->gateway().stableID);
    }
}

void GatewayDiscoveryInlineList::hoverEntered(const QString &id)
{
    m_hoveredID = id;
    refreshRows();
}

void GatewayDiscoveryInlineList::hoverLeft(const QString &id)
{
    // A late leave of the previous row keeps the row entered since.
    if (m_hoveredID != id)
        return;
    m_hoveredID.reset();
    refreshRows();
}

void GatewayDiscoveryInlineList::moveFocus(GatewayDiscoveryRow *from, int step)
{
    const qsizetype index = m_rows.indexOf(from);
    const qsizetype next = index + step;
    if (index < 0 || next < 0 || next >= m_rows.size())
        return;
    m_rows.at(next)->setFocus(Qt::TabFocusReason);
}

GatewayDiscoveryRow::GatewayDiscoveryRow(QWidget *parent)
    : QWidget(parent)
    , m_indicator(new SelectionStateIndicator(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GatewayDiscoveryRow::setContent(
    const DiscoveredGateway &gateway, const QString &label, bool selected, bool hovered)
{
    m_gateway = gateway;
    m_label = label;
    m_selected = selected;
    m_hovered = hovered;
    m_indicator->setSelected(selected);
    // Announced names are shown as plain text: escaped before the tooltip renders them.
    setToolTip(QStringLiteral("<p style='white-space:pre'>") + gateway.displayName.toHtmlEscaped()
        + QStringLiteral("<br>") + label.toHtmlEscaped() + QStringLiteral("</p>"));
    setAccessibleName(gateway.displayName);
    setAccessibleDescription(label);
    updateGeometry();
    update();
}

QSize GatewayDiscoveryRow::sizeHint() const
{
    QFont name = font();
    name.setWeight(QFont::DemiBold);
    QFont mono = detailFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const int height = QFontMetrics(name).height() + 2 + QFontMetrics(mono).height() + 2 * rowPaddingY;
    return { 280, std::max(height, m_indicator->height() + 2 * rowPaddingY) };
}

void GatewayDiscoveryRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    const QColor accent = palette().color(QPalette::Highlight);
    if (m_selected) {
        QColor fill = accent;
        fill.setAlphaF(0.12);
        painter.fillPath(path, fill);
        QColor border = accent;
        border.setAlphaF(0.45);
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
    } else if (m_hovered) {
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.08);
        painter.fillPath(path, fill);
    }
    if (hasFocus()) {
        QColor ring = accent;
        ring.setAlphaF(0.8);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    }

    const int right = width() - rowPaddingX - m_indicator->width() - indicatorGap;
    QFont name = font();
    name.setWeight(QFont::DemiBold);
    const QFont mono = detailFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics nameMetrics(name);
    const QFontMetrics monoMetrics(mono);
    const int textWidth = std::max(right - rowPaddingX, 10);
    const int top = (height() - nameMetrics.height() - 2 - monoMetrics.height()) / 2;
    painter.setFont(name);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(rowPaddingX, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(m_gateway.displayName, Qt::ElideRight, textWidth));
    painter.setFont(mono);
    painter.setPen(secondaryColor(palette()));
    painter.drawText(QRect(rowPaddingX, top + nameMetrics.height() + 2, textWidth, monoMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, monoMetrics.elidedText(m_label, Qt::ElideMiddle, textWidth));
    m_indicator->move(width() - rowPaddingX - m_indicator->width(), (height() - m_indicator->height()) / 2);
}

void GatewayDiscoveryRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    Q_EMIT entered();
}

void GatewayDiscoveryRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    Q_EMIT left();
}

void GatewayDiscoveryRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(event);
}

void GatewayDiscoveryRow::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
    QWidget::mouseReleaseEvent(event);
}

void GatewayDiscoveryRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Q_EMIT activated();
        return;
    case Qt::Key_Up:
        Q_EMIT stepFocus(-1);
        return;
    case Qt::Key_Down:
        Q_EMIT stepFocus(1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void GatewayDiscoveryRow::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void GatewayDiscoveryRow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace vantrel
