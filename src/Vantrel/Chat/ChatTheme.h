#pragma once
// The colours the chat views share. Light or dark follows the palette (ReadableColors::isDark:
// its text lighter than its window; Qt 6.4 has no colour-scheme API); views re-read it on a
// palette change.
// The background of the standard chat and the typing indicator's fill stay fixed.

#include <QColor>
#include <QPalette>

namespace vantrel::ChatTheme {

// Grey of a white level (0 black, 1 white) and an opacity.
QColor white(double level, double alpha = 1.0);

QColor assistantBubble(bool dark);
QColor onboardingAssistantBubble(bool dark);
QColor background(); // sRGB 9, 9, 11
QColor defaultUserColor(); // sRGB 88, 166, 222
QColor typingIndicatorFill(); // sRGB 0.14, 0.14, 0.16
// The colour mixed `amount` toward black.
QColor darkened(const QColor &color, double amount);

} // namespace vantrel::ChatTheme
