#include "Vantrel/Chat/Widgets/ChatAttachmentView.h"

#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/ChatVisibleMessages.h"
#include "Vantrel/Chat/Widgets/ChatGlyphs.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantrel {

ChatAttachmentView::ChatAttachmentView(const chat::VantrelChatMessageContent &part, bool isUser, QWidget *parent)
    : QWidget(parent)
    , m_isUser(isUser)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QColor text = isUser ? QColor(Qt::white) : ChatColors::label(parent ? parent : this);
    if (const auto bytes = ChatVisibleMessages::attachmentImageBytes(part)) {
        QImage image;
        image.loadFromData(*bytes);
        const qreal dpr = devicePixelRatioF();
        const QSize fit = image.size().scaled(QSize(240, 240), Qt::KeepAspectRatio).boundedTo(image.size());
        QImage scaled = image.scaled(fit * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QImage rounded(scaled.size(), QImage::Format_ARGB32_Premultiplied);
        rounded.fill(Qt::transparent);
        {
            QPainter painter(&rounded);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rounded.rect()), 10 * dpr, 10 * dpr);
            painter.setClipPath(clip);
            painter.drawImage(0, 0, scaled);
        }
        QPixmap pixmap = QPixmap::fromImage(rounded);
        pixmap.setDevicePixelRatio(dpr);
        auto *imageLabel = new QLabel(this);
        imageLabel->setPixmap(pixmap);
        imageLabel->setFixedSize(fit);
        layout->addWidget(imageLabel);
        if (part.fileName && !part.fileName->isEmpty()) {
            // On the user's bubble white itself is what reads at 4.5:1; elsewhere the secondary ink.
            const QColor ink = isUser ? text : ChatColors::secondary(parent ? parent : this);
            QLabel *caption = ChatText::rowLabel(*part.fileName, ChatText::pixelFont(11), ink, this);
            caption->setMaximumWidth(240);
            caption->setText(caption->fontMetrics().elidedText(*part.fileName, Qt::ElideMiddle, 240));
            layout->addWidget(caption);
        }
        m_showsImage = true;
        return;
    }
    layout->setContentsMargins(10, 10, 10, 10);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *clip = new QLabel(this);
    clip->setPixmap(ChatGlyphs::pixmap(QStringLiteral("paperclip"), 14, text, devicePixelRatioF()));
    row->addWidget(clip);
    row->addWidget(
        ChatText::rowLabel(part.fileName.value_or(QStringLiteral("Attachment")), ChatText::pixelFont(12), text, this));
    row->addStretch(1);
    layout->addLayout(row);
}

void ChatAttachmentView::paintEvent(QPaintEvent *)
{
    if (m_showsImage)
        return;
    QPainter painter(this);
    ChatPaint::roundedPanel(painter, QRectF(rect()), 12,
        m_isUser ? ChatTheme::white(1, 0.2) : ChatTheme::white(0, 0.04), Qt::transparent, 0);
}

} // namespace vantrel
