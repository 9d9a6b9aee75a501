#pragma once
// The symbol names a channel may be shown with. The gateway names a symbol for each channel;
// only names of this fixed set are kept, any other becomes "message". The views draw these
// names from glyphs of their own, so a name from outside never turns into a file path or a
// theme lookup.

#include <QString>
#include <QStringList>

namespace vantrel {

// The names the views can draw, "message" first.
const QStringList &channelGlyphNames();

// `name` when it is one of channelGlyphNames(), else "message".
QString channelGlyphName(const QString &name);

} // namespace vantrel
