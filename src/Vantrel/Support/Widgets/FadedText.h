#pragma once
// Text drawn faded (secondary lines, captions, notes) in the palette the widget is painted with.
// A colour worked out once, while a view is built, comes from the palette the widget has then: a
// pane made before it is put into the dark main window kept the desktop's light-derived grey
// there (2.5:1). Here the colour follows the palette handed down to the widget whenever it
// changes (put in a window, the appearance switched, the desktop's theme changed), faded only as
// far as the ratio allows on the surfaces that palette's text is drawn on.

#include "Vantrel/Support/ReadableColors.h"

class QWidget;

namespace vantrel::FadedText {

// The widget's text (WindowText and Text) at `opacity` of the text colour around it, from now on.
void apply(QWidget *widget, double opacity, double ratio = ReadableColors::textRatio);

} // namespace vantrel::FadedText
