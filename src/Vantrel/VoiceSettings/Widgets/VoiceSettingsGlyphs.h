#pragma once
// The voice settings' symbols as tinted outlines: "ear.and.waveform", "exclamationmark.triangle.fill",
// "play.circle", "stop.circle.fill", "plus", "chevron.down", "trash", and "waveform" and
// "checkmark.circle.fill" from the settings glyphs.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace vantrel {
class GlyphTable;
}

namespace vantrel::VoiceSettingsGlyphs {

// The symbols this draws; names it lacks and does not borrow are errors (see GlyphTable).
const GlyphTable &table();
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio);

} // namespace vantrel::VoiceSettingsGlyphs
