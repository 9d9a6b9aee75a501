#pragma once
// Text sizes the views fix in pixels (the look Home and the chat were made with, for a 13-pixel
// system font) grown in step with a desktop font larger than that: under a 14 point desktop font
// they kept their small sizes among the larger text of everything else.
// Never smaller than made: a desktop font smaller than 13 pixels leaves them as they are.

namespace vantrel::TextScale {

// The desktop font's pixel size over 13, at least 1 (at most 2).
double factor();
// `base` pixels grown by the factor.
int pixels(int base);

} // namespace vantrel::TextScale
