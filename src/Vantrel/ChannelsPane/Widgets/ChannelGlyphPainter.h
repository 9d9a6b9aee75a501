#pragma once
// Small line drawings for the channel symbol names (channelGlyphNames()): a speech bubble, two
// bubbles, a paper plane, radio waves, a phone, an envelope, a globe, a number sign, two
// people and a shield. Any other name draws the speech bubble.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace vantrel {

QPixmap channelGlyphPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio);

} // namespace vantrel
