#pragma once
// Where a card hides what lies under it. A card here is a rounded rectangle drawn through the
// middle of its outline along the edge of its box, filled with an opaque colour and outlined in
// a translucent one. Inside the outline and away from the rounded corners its pixels are its
// own; everywhere else (the corners, the outline, its antialiased edge) what lies under it still
// shows. An animation under such cards need not draw again where they hide it, and then the
// cards and everything on them are not drawn again with its frames either.

#include <QRect>
#include <QRegion>

namespace vantrel::OpaqueCardRegion {

// The whole pixels of `box` that a card of corner `radius` with an `outline`-wide outline
// covers with its fill alone, kept half a pixel clear of the outline's inner edge.
QRegion inside(const QRect &box, qreal radius, qreal outline = 1);

} // namespace vantrel::OpaqueCardRegion
