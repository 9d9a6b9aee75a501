#pragma once
// How tall a plain text edit must be to show a number of its lines whole, without the scroll bar
// it puts beside text that does not fit. Its layout rounds each line up to a whole pixel, which
// at a fractional display scale is more than the whole pixels of its font's metrics, and it wants
// the document's margin above and below and a pixel more inside its viewport.

class QPlainTextEdit;

namespace vantrel::PlainTextLines {

int heightFor(const QPlainTextEdit *edit, int lines);

} // namespace vantrel::PlainTextLines
