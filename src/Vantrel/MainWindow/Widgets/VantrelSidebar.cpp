#include "Vantrel/MainWindow/Widgets/VantrelSidebar.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QString symbolFor(VantrelTab tab)
{
    switch (tab) {
    case VantrelTab::chat:
        return QStringLiteral("bubble.left.fill");
    case VantrelTab::history:
        return QStringLiteral("clock");
    case VantrelTab::tasks:
        return QStringLiteral("checklist");
    case VantrelTab::settings:
        return QStringLiteral("gearshape");
    }
    return {};
}

// The connection dot with its glow.
class ConnectionIndicator : public QWidget
{
public:
    explicit ConnectionIndicator(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
    }
    bool connected = false;
    bool configured = true;
    bool glow = true;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = connected ? VantrelTheme::success()
            : configured               ? VantrelTheme::danger()
                                       : VantrelTheme::dotInactive();
        const QPointF centre = QRectF(rect()).center();
        if (glow) {
            QRadialGradient gradient(centre, 8);
            QColor halo = color;
            halo.setAlphaF(0.5f);
            gradient.setColorAt(0.5, halo);
            gradient.setColorAt(1.0, Qt::transparent);
            p.setPen(Qt::NoPen);
            p.setBrush(gradient);
            p.drawEllipse(centre, 8, 8);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(centre, 4, 4);
    }
};

// A tab's button: a reader hears a page tab, selected while its tab shows.
class SidebarTabButton final : public SidebarButton, public PageTabButton
{
public:
    using SidebarButton::SidebarButton;
};

} // namespace

SidebarButton::SidebarButton(QString symbol, int symbolSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_symbolSize(symbolSize)
{
    setFixedSize(40, 40); // the 32-point square and room for its glow
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void SidebarButton::setLook(Look look)
{
    if (look == m_look)
        return;
    m_look = look;
    update();
}

void SidebarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF square(4, 4, 32, 32);
    QColor symbolColor = VantrelTheme::textMuted();
    if (m_look == Look::plain) {
        // Unselected tabs sit slightly smaller.
        const qreal inset = 32 * 0.04;
        square.adjust(inset, inset, -inset, -inset);
        if (underMouse())
            symbolColor = VantrelTheme::textSecondary();
    } else if (m_look == Look::selected) {
        QPainterPath glow;
        glow.addRoundedRect(square.adjusted(-3, -3, 3, 3), 11, 11);
        QColor glowColor = VantrelTheme::accentGlow();
        glowColor.setAlphaF(glowColor.alphaF() * 0.5f);
        p.fillPath(glow, glowColor);
        QPainterPath path;
        path.addRoundedRect(square, 8, 8);
        p.fillPath(path, VantrelTheme::accent());
        symbolColor = Qt::white;
    } else {
        QPainterPath path;
        path.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QColor fill = VantrelTheme::accent();
        fill.setAlphaF(0.25f);
        QColor line = VantrelTheme::accent();
        line.setAlphaF(0.5f);
        p.fillPath(path, fill);
        p.setPen(QPen(line, 1));
        p.drawPath(path);
        symbolColor = Qt::white;
    }
    if (hasFocus()) {
        p.setPen(QPen(VantrelTheme::accent(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(square.adjusted(-2, -2, 2, 2), 10, 10);
    }
    const QPixmap glyph = MainWindowGlyphs::pixmap(m_symbol, m_symbolSize, symbolColor, devicePixelRatioF());
    const QSizeF glyphSize = QSizeF(glyph.size()) / glyph.devicePixelRatio();
    p.drawPixmap(
        QPointF(square.center().x() - glyphSize.width() / 2, square.center().y() - glyphSize.height() / 2), glyph);
}

VantrelSidebar::VantrelSidebar(QWidget *parent)
    : QWidget(parent)
{
    setFixedWidth(56);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(10);

    m_newChat = new SidebarButton(QStringLiteral("plus"), 14, this);
    m_newChat->setLook(SidebarButton::Look::newChat);
    m_newChat->setAccessibleName(QStringLiteral("New Chat"));
    m_newChat->setToolTip(QStringLiteral("New Conversation"));
    connect(m_newChat, &QAbstractButton::clicked, this, &VantrelSidebar::newChatClicked);
    layout->addWidget(m_newChat, 0, Qt::AlignHCenter);
    layout->addSpacing(4);

    for (VantrelTab tab : allVantrelTabs()) {
        auto *button = new SidebarTabButton(symbolFor(tab), 15, this);
        button->setAccessibleName(vantrelTabTitle(tab));
        button->setToolTip(vantrelTabTooltip(tab));
        connect(button, &QAbstractButton::clicked, this, [this, tab] { Q_EMIT tabClicked(tab); });
        m_tabs.insert(tab, button);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);

    m_help = new SidebarButton(QStringLiteral("questionmark.circle"), 15, this);
    m_help->setAccessibleName(QStringLiteral("User Guide"));
    m_help->setToolTip(QStringLiteral("Open User Guide"));
    connect(m_help, &QAbstractButton::clicked, this, &VantrelSidebar::helpClicked);
    layout->addWidget(m_help, 0, Qt::AlignHCenter);

    m_indicator = new ConnectionIndicator(this);
    layout->addWidget(m_indicator, 0, Qt::AlignHCenter);

    setSelectedTab(VantrelTab::chat);
    setConnected(false);
}

void VantrelSidebar::setSelectedTab(VantrelTab tab)
{
    m_selected = tab;
    for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it) {
        it.value()->setLook(it.key() == tab ? SidebarButton::Look::selected : SidebarButton::Look::plain);
        static_cast<SidebarTabButton *>(it.value())->setCurrentPage(it.key() == tab);
    }
}

void VantrelSidebar::setConnected(bool connected)
{
    m_connected = connected;
    refreshIndicator();
}

void VantrelSidebar::setGatewayConfigured(bool configured)
{
    m_gatewayConfigured = configured;
    refreshIndicator();
}

void VantrelSidebar::refreshIndicator()
{
    auto *indicator = static_cast<ConnectionIndicator *>(m_indicator);
    indicator->connected = m_connected;
    indicator->configured = m_gatewayConfigured;
    indicator->setToolTip(m_connected ? QStringLiteral("Connected")
            : m_gatewayConfigured     ? QStringLiteral("Reconnecting…")
                                      : QStringLiteral("Gateway not configured"));
    // The dot's colour is the state; a reader hears it said.
    indicator->setAccessibleName(indicator->toolTip());
    indicator->update();
}

void VantrelSidebar::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    auto *indicator = static_cast<ConnectionIndicator *>(m_indicator);
    indicator->glow = !reduce;
    indicator->update();
}

void VantrelSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.fillRect(QRect(width() - 1, 0, 1, height()), VantrelTheme::accentBorder());
}

} // namespace vantrel
