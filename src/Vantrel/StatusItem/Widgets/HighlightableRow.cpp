#include "Vantrel/StatusItem/Widgets/HighlightableRow.h"

#include "Vantrel/Support/ReadableColors.h"

#include <QPalette>

namespace vantrel {

void HighlightableRow::setMenuItemHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    applyColors();
}

QColor HighlightableRow::primaryColor() const
{
    return m_highlighted ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
}

QColor HighlightableRow::secondaryColor() const
{
    QColor c = m_highlighted ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
    c.setAlphaF(m_highlighted ? 0.85f : 0.6f);
    // Faded only as far as 4.5:1 on the selection or the menu allows.
    return m_highlighted ? ReadableColors::onBackground(c, palette().color(QPalette::Highlight))
                         : ReadableColors::onPalette(c, palette());
}

void HighlightableRow::applyColors()
{
    update();
}

} // namespace vantrel
