#include "Vantrel/Support/Widgets/FixedWidthWrappedLabel.h"

#include <algorithm>

namespace vantrel {

int FixedWidthWrappedLabel::heightForWidth(int width) const
{
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

QSize FixedWidthWrappedLabel::sizeHint() const
{
    // A wrapped label's own hint is a narrow, balanced box; this one is as wide as it may be.
    if (!wordWrap() || maximumWidth() >= QWIDGETSIZE_MAX)
        return QLabel::sizeHint();
    return { maximumWidth(), heightForWidth(maximumWidth()) };
}

} // namespace vantrel
