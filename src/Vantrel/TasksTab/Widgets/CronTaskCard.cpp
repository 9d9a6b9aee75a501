#include "Vantrel/TasksTab/Widgets/CronTaskCard.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/Widgets/StatusPill.h"
#include "Vantrel/TasksTab/CronTaskRules.h"
#include "Vantrel/TasksTab/Widgets/CronTaskColors.h"
#include "Vantrel/TasksTab/Widgets/TasksGlyphs.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QPixmap badgePixmap(const QString &symbol, const QColor &tint, qreal dpr)
{
    QPixmap pixmap(QSize(32, 32) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint;
    fill.setAlphaF(0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, 32, 32));
    painter.drawPixmap(QPointF(8.5, 8.5), TasksGlyphs::pixmap(symbol, 15, tint, dpr));
    return pixmap;
}

} // namespace

CronTaskCard::CronTaskCard(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    m_badge = new QLabel(this);
    m_badge->setFixedSize(32, 32);
    row->addWidget(m_badge, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    m_title = plainLabel(this);
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 0.95);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    setTextColor(m_title, VantrelTheme::textPrimary());
    column->addWidget(m_title);

    QFont captionFont = font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    auto *infoRow = new QHBoxLayout;
    infoRow->setSpacing(12);
    const auto iconAndText = [this, &captionFont](QLabel *&icon, QLabel *&text) {
        auto *box = new QWidget(this);
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        icon = new QLabel(box);
        text = plainLabel(box);
        text->setFont(captionFont);
        layout->addWidget(icon);
        layout->addWidget(text);
        return box;
    };
    m_timeRow = iconAndText(m_timeIcon, m_timeText);
    m_deliveryRow = iconAndText(m_deliveryIcon, m_deliveryText);
    setTextColor(m_timeText, VantrelTheme::textSecondary());
    setTextColor(m_deliveryText, CronTaskColors::delivery());
    infoRow->addWidget(m_timeRow);
    infoRow->addWidget(m_deliveryRow);
    infoRow->addStretch(1);
    column->addLayout(infoRow);

    m_metaRow = new QWidget(this);
    auto *metaRow = new QHBoxLayout(m_metaRow);
    metaRow->setContentsMargins(0, 0, 0, 0);
    metaRow->setSpacing(6);
    m_pill = new StatusPill(m_metaRow);
    m_retry = plainLabel(m_metaRow);
    m_retry->setText(QStringLiteral("Tap to retry"));
    QFont retryFont = font();
    retryFont.setPointSizeF(retryFont.pointSizeF() * 0.8);
    m_retry->setFont(retryFont);
    setTextColor(m_retry, CronTaskColors::orange());
    metaRow->addWidget(m_pill);
    metaRow->addWidget(m_retry);
    metaRow->addStretch(1);
    column->addWidget(m_metaRow);
    row->addLayout(column, 1);

    m_delete = new QToolButton(this);
    m_delete->setAutoRaise(true);
    m_delete->setIcon(TasksGlyphs::icon(QStringLiteral("trash"), 12, VantrelTheme::textSecondary()));
    m_delete->setIconSize(QSize(12, 12));
    m_delete->setToolTip(QStringLiteral("Delete task"));
    m_delete->setAccessibleName(QStringLiteral("Delete task"));
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"
                       "QToolButton:focus { border: 1px solid palette(highlight); border-radius: 4px; }"));
    auto *opacity = new QGraphicsOpacityEffect(m_delete);
    opacity->setOpacity(0.5);
    m_delete->setGraphicsEffect(opacity);
    connect(m_delete, &QToolButton::clicked, this, [this] { Q_EMIT deleteRequested(m_job); });
    row->addWidget(m_delete, 0, Qt::AlignTop);
}

void CronTaskCard::setJob(const CronJob &job, qint64 nowMs, const QLocale &locale)
{
    m_job = job;
    const qreal dpr = devicePixelRatioF();
    m_tint = CronTaskColors::tint(CronTaskRules::statusTint(job.state.lastStatus));
    m_badge->setPixmap(badgePixmap(CronTaskRules::statusSymbol(job.state.lastStatus), m_tint, dpr));
    m_title->setText(CronTaskRules::taskTitle(job));
    m_title->setAccessibleName(m_title->text());

    const auto time = CronTaskRules::timeLabel(job, nowMs, locale);
    m_timeRow->setVisible(time.has_value());
    if (time) {
        m_timeIcon->setPixmap(TasksGlyphs::pixmap(time->symbol, 11, VantrelTheme::textSecondary(), dpr));
        m_timeText->setText(time->text);
    }
    const auto delivery = CronTaskRules::deliveryLabel(job);
    m_deliveryRow->setVisible(delivery.has_value());
    if (delivery) {
        m_deliveryIcon->setPixmap(
            TasksGlyphs::pixmap(QStringLiteral("paperplane"), 11, CronTaskColors::delivery(), dpr));
        m_deliveryText->setText(*delivery);
    }
    m_pill->setText(CronTaskRules::statusWord(job.state.lastStatus));
    m_pill->setTint(m_tint);
    m_retry->setVisible(CronTaskRules::showsRetryHint(job));
    setAccessibleName(m_title->text() + QStringLiteral(", ") + m_pill->text());
}

QMenu *CronTaskCard::makeMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setPalette(VantrelTheme::palette());
    const CronJob job = m_job;
    menu->addAction(QStringLiteral("Run now"), this, [this, job] { Q_EMIT runNowRequested(job); });
    if (const auto key = CronTaskRules::conversationKey(job))
        menu->addAction(
            QStringLiteral("View conversation"), this, [this, key = *key] { Q_EMIT viewConversationRequested(key); });
    menu->addAction(QStringLiteral("Edit\u2026"), this, [this, job] { Q_EMIT editRequested(job); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Pause"), this, [this, job] { Q_EMIT pauseRequested(job); });
    menu->addSeparator();
    QAction *remove = menu->addAction(TasksGlyphs::icon(QStringLiteral("trash"), 14, VantrelTheme::danger()),
        QStringLiteral("Delete\u2026"), this, [this, job] { Q_EMIT deleteRequested(job); });
    remove->setObjectName(QStringLiteral("deleteAction"));
    return menu;
}

void CronTaskCard::popUpMenu(const QPoint &globalPos)
{
    QMenu *menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void CronTaskCard::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint at
        = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(24, height() / 2)) : event->globalPos();
    popUpMenu(at);
    event->accept();
}

void CronTaskCard::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        popUpMenu(mapToGlobal(QPoint(24, height() / 2)));
        return;
    case Qt::Key_Delete:
        Q_EMIT deleteRequested(m_job);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CronTaskCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor fill = VantrelTheme::textSecondary();
    fill.setAlphaF(underMouse() ? 0.09f : 0.06f);
    painter.fillPath(path, fill);
    QColor line = hasFocus() ? VantrelTheme::accent() : VantrelTheme::textSecondary();
    if (!hasFocus())
        line.setAlphaF(0.10f);
    painter.setPen(QPen(line, 1));
    painter.drawPath(path);
}

QString CronTaskCard::titleText() const
{
    return m_title->text();
}

QString CronTaskCard::timeText() const
{
    return m_timeRow->isVisibleTo(this) ? m_timeText->text() : QString();
}

QString CronTaskCard::deliveryText() const
{
    return m_deliveryRow->isVisibleTo(this) ? m_deliveryText->text() : QString();
}

QString CronTaskCard::pillText() const
{
    return m_pill->text();
}

bool CronTaskCard::showsRetryHint() const
{
    return m_retry->isVisibleTo(this);
}

} // namespace vantrel
