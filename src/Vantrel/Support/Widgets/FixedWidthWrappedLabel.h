#pragma once
// A word-wrapped label of a fixed width that measures its height at that width. A layout asks
// a label's height at the column's width, which lays a narrower fixed-width label on fewer lines
// than it shows: the rest of the column then gets less height than it needs, and texts and
// buttons below are cut (most visibly with a larger font).
// Given a maximum width instead, it asks for that width and gives it up where the column is
// narrower (a larger font widening the page's other rows), wrapping on more lines.

#include <QLabel>

namespace vantrel {

class FixedWidthWrappedLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
};

} // namespace vantrel
