#include "Vantrel/MainWindow/Widgets/HomeAttachmentChip.h"

#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace vantrel {

namespace {

constexpr int corner = 6; // room for the remove button outside the tile
constexpr int pad = 6;
constexpr int thumb = 56;
constexpr int nameWidth = 64;

QFont nameFont()
{
    return ChatText::pixelFont(10);
}

} // namespace

HomeAttachmentChip::HomeAttachmentChip(const QString &fileName, const QString &icon,
    const std::optional<QImage> &preview, std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent)
    , m_fileName(fileName)
    , m_icon(icon)
    , m_preview(preview)
{
    setToolTip(QString());
    m_remove = new QToolButton(this);
    m_remove->setObjectName(QStringLiteral("removeAttachment"));
    m_remove->setAccessibleName(QStringLiteral("Remove ") + fileName);
    m_remove->setAutoRaise(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setIcon(MainWindowGlyphs::icon(QStringLiteral("xmark.circle.fill"), 16, QColor(255, 255, 255, 178)));
    m_remove->setIconSize(QSize(16, 16));
    m_remove->setFixedSize(18, 18);
    m_remove->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 9px; background: rgba(0, 0, 0, 128); }"));
    connect(m_remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] {
        if (onRemove)
            onRemove();
    });
    const QSize size = sizeHint();
    setFixedSize(size);
    m_remove->move(size.width() - m_remove->width(), 0);
}

QSize HomeAttachmentChip::sizeHint() const
{
    const QFontMetrics metrics(nameFont());
    const int tileWidth = pad + std::max(thumb, nameWidth) + pad;
    const int tileHeight = pad + thumb + 4 + metrics.height() + pad;
    return QSize(tileWidth + corner, tileHeight + corner);
}

QRectF HomeAttachmentChip::tileRect() const
{
    return QRectF(0.5, corner + 0.5, width() - corner - 1, height() - corner - 1);
}

QString HomeAttachmentChip::shownName() const
{
    return QFontMetrics(nameFont()).elidedText(m_fileName, Qt::ElideMiddle, nameWidth);
}

void HomeAttachmentChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileRect();
    painter.setPen(QPen(QColor(255, 255, 255, 20), 1));
    painter.setBrush(QColor(255, 255, 255, 10));
    painter.drawRoundedRect(tile, 10, 10);

    const QRectF thumbRect(tile.center().x() - thumb / 2.0, tile.top() + pad, thumb, thumb);
    QPainterPath clip;
    clip.addRoundedRect(thumbRect, 8, 8);
    if (m_preview && !m_preview->isNull()) {
        painter.save();
        painter.setClipPath(clip);
        // Scaled to fill the square, cropped in the middle.
        const QSizeF scaled = QSizeF(m_preview->size()).scaled(thumbRect.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(thumbRect.center().x() - scaled.width() / 2, thumbRect.center().y() - scaled.height() / 2,
            scaled.width(), scaled.height());
        painter.drawImage(target, *m_preview);
        painter.restore();
    } else {
        painter.fillPath(clip, QColor(255, 255, 255, 15));
        const QColor secondary = palette().color(QPalette::PlaceholderText);
        const QPixmap symbol = MainWindowGlyphs::pixmap(m_icon, 22, secondary, devicePixelRatioF());
        painter.drawPixmap(QPointF(thumbRect.center().x() - 11, thumbRect.center().y() - 11), symbol);
    }

    painter.setFont(nameFont());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRectF nameRect(
        tile.center().x() - nameWidth / 2.0, thumbRect.bottom() + 4, nameWidth, QFontMetrics(painter.font()).height());
    painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop, shownName());
}

} // namespace vantrel
