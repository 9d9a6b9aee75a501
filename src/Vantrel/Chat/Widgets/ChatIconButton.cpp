#include "Vantrel/Chat/Widgets/ChatIconButton.h"

#include "Vantrel/Chat/Widgets/ChatGlyphs.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include <QEvent>

namespace vantrel {

ChatIconButton::ChatIconButton(const QString &symbol, int glyphSize, const QString &toolTip, QWidget *parent)
    : QToolButton(parent)
    , m_symbol(symbol)
    , m_glyphSize(glyphSize)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFocusPolicy(Qt::TabFocus);
    setIconSize(QSize(glyphSize, glyphSize));
    refresh();
}

void ChatIconButton::setSymbol(const QString &symbol, std::optional<QColor> color)
{
    m_symbol = symbol;
    m_color = std::move(color);
    refresh();
}

void ChatIconButton::setToolTipText(const QString &toolTip)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
}

void ChatIconButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void ChatIconButton::refresh()
{
    setIcon(
        ChatGlyphs::icon(m_symbol, m_glyphSize, m_color.value_or(ChatColors::secondary(this)), devicePixelRatioF()));
}

} // namespace vantrel
