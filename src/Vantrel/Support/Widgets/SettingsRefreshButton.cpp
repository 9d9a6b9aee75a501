#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

namespace vantrel {

SettingsRefreshButton::SettingsRefreshButton(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(QStringLiteral("Refresh"), this);
    m_button->setIcon(
        QIcon::fromTheme(QStringLiteral("view-refresh"), style()->standardIcon(QStyle::SP_BrowserReload)));
    m_button->setToolTip(QStringLiteral("Refresh"));
    m_spinner = new BusySpinner(16, this);
    m_spinner->setAccessibleName(QStringLiteral("Loading"));
    m_spinner->hide();
    layout->addWidget(m_button);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    connect(m_button, &QPushButton::clicked, this, &SettingsRefreshButton::triggered);
}

void SettingsRefreshButton::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    // Keep the keyboard focus in the pane when the button it was on goes away.
    const bool hadFocus = m_button->hasFocus();
    // Disabled as well as hidden, so nothing can press it while the pane is busy.
    m_button->setEnabled(!loading);
    m_button->setVisible(!loading);
    m_spinner->setVisible(loading);
    if (!loading && hadFocus)
        m_button->setFocus();
}

BusySpinner::BusySpinner(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
}

QSize BusySpinner::sizeHint() const
{
    return QSize(m_size, m_size);
}

void BusySpinner::showEvent(QShowEvent *event)
{
    if (!m_timer)
        m_timer = startTimer(80);
    QWidget::showEvent(event);
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
    QWidget::hideEvent(event);
}

void BusySpinner::timerEvent(QTimerEvent *)
{
    m_step = (m_step + 1) % 12;
    update();
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const double r = m_size / 2.0;
    QColor ink = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        ink.setAlphaF(float(0.15 + 0.85 * ((i - m_step + 12) % 12) / 11.0));
        p.setPen(QPen(ink, std::max(1.5, m_size / 10.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
        p.rotate(30);
    }
}

} // namespace vantrel
