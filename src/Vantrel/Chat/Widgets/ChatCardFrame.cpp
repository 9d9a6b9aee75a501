#include "Vantrel/Chat/Widgets/ChatCardFrame.h"

#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/Support/ColorAlpha.h"
#include "Vantrel/Support/ReadableColors.h"

#include <QPainter>

namespace vantrel {

ChatCardFrame::ChatCardFrame(QWidget *parent)
    : QWidget(parent)
{
}

namespace {
QColor cardFill(bool dark)
{
    return dark ? ChatTheme::white(1, 0.05) : ChatTheme::white(0, 0.04);
}
} // namespace

void ChatCardFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool dark = ReadableColors::isDark(palette());
    ChatPaint::roundedPanel(
        painter, QRectF(rect()), 12, cardFill(dark), dark ? ChatTheme::white(1, 0.08) : ChatTheme::white(0, 0.08));
}

QColor ChatCardFrame::fadedOnCard(const QColor &text, double opacity) const
{
    const bool dark = ReadableColors::isDark(palette());
    const QColor bubble = ReadableColors::over(ChatTheme::assistantBubble(dark), palette().color(QPalette::Window));
    return ReadableColors::onBackground(withAlpha(text, opacity), ReadableColors::over(cardFill(dark), bubble));
}

} // namespace vantrel
