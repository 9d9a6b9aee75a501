#include "Vantrel/Support/Widgets/FixedWidthWrappedLabel.h"

#include <algorithm>

namespace vantrel {

int FixedWidthWrappedLabel::heightForWidth(int width) const
{
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

} // namespace vantrel
