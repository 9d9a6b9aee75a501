#include "Vantrel/Chat/Widgets/ChatNoticeWidgets.h"

#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/Widgets/ChatGlyphs.h"
#include "Vantrel/Chat/Widgets/ChatIconButton.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/Support/TextScale.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QLabel *noticeLabel(const QString &text, int pixels, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = QApplication::font();
    font.setPixelSize(TextScale::pixels(pixels));
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

void setColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    widget->setPalette(p);
}

// Plain text cut to at most `lines` lines of the label's width.
void limitLines(QLabel *label, int lines)
{
    label->setWordWrap(true);
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
}

} // namespace

ChatNoticeBanner::ChatNoticeBanner(
    const QString &symbol, const QString &title, const QString &message, const QColor &tint, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(ChatGlyphs::pixmap(symbol, 16, tint, devicePixelRatioF()));
    icon->setContentsMargins(0, 1, 0, 0);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = noticeLabel(title, 11, QFont::DemiBold, this);
    m_message = noticeLabel(message, 11, QFont::Normal, this);
    setColor(m_message, ChatColors::secondary(this));
    limitLines(m_message, 2);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    row->addLayout(texts, 1);
    m_refresh = new ChatIconButton(QStringLiteral("arrow.clockwise"), 12, QStringLiteral("Refresh"), this);
    m_dismiss = new ChatIconButton(QStringLiteral("xmark"), 11, QStringLiteral("Dismiss"), this);
    row->addWidget(m_refresh, 0, Qt::AlignTop);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    connect(m_refresh, &QToolButton::clicked, this, &ChatNoticeBanner::refreshRequested);
    connect(m_dismiss, &QToolButton::clicked, this, &ChatNoticeBanner::dismissRequested);
}

QString ChatNoticeBanner::title() const
{
    return m_title->text();
}

QString ChatNoticeBanner::message() const
{
    return m_message->text();
}

void ChatNoticeBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ChatPaint::roundedPanel(painter, QRectF(rect()), 14, ChatColors::material(this), ChatTheme::white(1, 0.12));
}

ChatNoticeCard::ChatNoticeCard(const QString &symbol, const QString &title, const QString &message, const QColor &tint,
    const QString &actionTitle, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    // Room for the shadow around the card.
    column->setContentsMargins(18 + 12, 18 + 6, 18 + 12, 18 + 18);
    column->setSpacing(12);
    auto *badge = new QLabel(this);
    {
        const qreal dpr = devicePixelRatioF();
        QPixmap pixmap(QSize(52, 52) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = tint;
        fill.setAlphaF(0.16f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(0, 0, 52, 52));
        painter.drawPixmap(QRectF(13, 13, 26, 26), ChatGlyphs::pixmap(symbol, 26, tint, dpr), QRectF());
        painter.end();
        badge->setPixmap(pixmap);
    }
    column->addWidget(badge, 0, Qt::AlignHCenter);
    m_title = noticeLabel(title, 15, QFont::DemiBold, this);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_message = noticeLabel(message, 13, QFont::Normal, this);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setMaximumWidth(360);
    int widest = 0;
    for (const QString &line : message.split(QLatin1Char('\n')))
        widest = qMax(widest, m_message->fontMetrics().horizontalAdvance(line));
    m_message->setMinimumWidth(qMin(360, widest + 4));
    setColor(m_message, ChatColors::secondary(this));
    limitLines(m_message, 4);
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    if (!actionTitle.isEmpty()) {
        m_action = new QPushButton(actionTitle, this);
        m_action->setDefault(true);
        connect(m_action, &QPushButton::clicked, this, &ChatNoticeCard::actionTriggered);
        column->addWidget(m_action, 0, Qt::AlignHCenter);
    }
}

QString ChatNoticeCard::title() const
{
    return m_title->text();
}

QString ChatNoticeCard::message() const
{
    return m_message->text();
}

void ChatNoticeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF card = QRectF(rect()).adjusted(12, 6, -12, -18);
    QPainterPath path;
    path.addRoundedRect(card, 18, 18);
    ChatPaint::softShadow(painter, path, QColor(0, 0, 0, 36), 12, QPointF(0, 8));
    ChatPaint::roundedPanel(painter, card, 18, ChatColors::material(this), ChatTheme::white(1, 0.12));
}

} // namespace vantrel
