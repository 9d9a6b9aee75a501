#include "Vantrel/Chat/Widgets/ChatCardFrame.h"

#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include <QPainter>

namespace vantrel {

ChatCardFrame::ChatCardFrame(QWidget *parent)
    : QWidget(parent)
{
}

void ChatCardFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool dark = ChatTheme::isDark(palette());
    ChatPaint::roundedPanel(painter, QRectF(rect()), 12, dark ? ChatTheme::white(1, 0.05) : ChatTheme::white(0, 0.04),
        dark ? ChatTheme::white(1, 0.08) : ChatTheme::white(0, 0.08));
}

} // namespace vantrel
