#include "MainWindowPresenter.h"

#include <algorithm>

namespace vantrel {

QSize MainWindowPresenter::contentSize(const std::optional<QRect> &availableArea)
{
    const QRect area = availableArea.value_or(QRect(0, 0, 1440, 900));
    const int width = std::max(int(0.75 * area.width()), 960);
    const int height = std::max(int(0.8 * area.height()), 680);
    return { width, height };
}

} // namespace vantrel
