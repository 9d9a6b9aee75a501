#pragma once
// A word-wrapped label of a fixed width that measures its height at that width. A layout asks
// a label's height at the column's width, which lays a narrower fixed-width label on fewer lines
// than it shows: the rest of the column then gets less height than it needs, and texts and
// buttons below are cut (most visibly with a larger font).

#include <QLabel>

namespace vantrel {

class FixedWidthWrappedLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override;
};

} // namespace vantrel
