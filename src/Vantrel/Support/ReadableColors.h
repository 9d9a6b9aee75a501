#pragma once
// Text colours that stay readable on the surface they are drawn on, whatever palette the
// desktop hands over: a secondary or tinted ink is kept as close to its intended look as the
// contrast allows (WCAG's ratio of relative luminances: 4.5:1 for text, 3:1 for large text and
// glyphs), moving it towards black or white only as far as needed.

#include <QColor>
#include <QPalette>

#include <initializer_list>

namespace vantrel::ReadableColors {

constexpr double textRatio = 4.5;
constexpr double largeTextRatio = 3.0;

// Whether a palette is a dark one: its text is lighter than its window. Read from the text, not
// from the window alone: a mid-grey window (qt6ct's "dusk") with black text is a light palette.
bool isDark(const QPalette &palette);
// The contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor &a, const QColor &b);
// `ink` painted over the opaque `background` (its alpha blended in).
QColor over(const QColor &ink, const QColor &background);
// `ink` as drawn on `background`, made opaque and moved towards black or white (whichever
// contrasts more with the background) until it reaches `ratio`; unchanged when it does already.
QColor onBackground(const QColor &ink, const QColor &background, double ratio = textRatio);
// The same against several surfaces at once (a window, the fields and rows on it): the ink
// reaches the ratio on all of them where that is possible.
QColor onBackgrounds(const QColor &ink, std::initializer_list<QColor> backgrounds, double ratio = textRatio);
// `ink` made to reach `ratio` on the surfaces a palette's text is drawn on: its window, its
// fields (Base) and the cards laid over the window (the window shaded by a sixth of grey).
QColor onPalette(const QColor &ink, const QPalette &palette, double ratio = textRatio);
// A palette's text role faded to `opacity` (a secondary, caption or muted text): only as far as
// `ratio` on the surfaces the palette's text is drawn on allows. Every faded text of the views
// comes from here, so none falls below the ratio under a palette it was not tried with.
QColor faded(
    const QPalette &palette, double opacity, QPalette::ColorRole role = QPalette::WindowText, double ratio = textRatio);
// The card shade of a palette's window: the window under a sixth of grey.
QColor cardShade(const QPalette &palette);
// A fill behind `text` (a selection, a filled button) moved away from the text's lightness
// until the text reads on it at `ratio`.
QColor fillUnder(const QColor &fill, const QColor &text, double ratio = textRatio);

// A palette's reading roles brought to 4.5:1 where they fall short: placeholder and link text on
// windows, fields, alternate rows and cards (the window shaded by a sixth of grey), and the
// selection's fill under its text. Disabled text stays dim on purpose.
void makeReadable(QPalette &palette);

} // namespace vantrel::ReadableColors
