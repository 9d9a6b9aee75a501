#pragma once
// The Tasks tab's colours beyond the main window's theme: the status tints and the delivery blue.

#include "Vantrel/Tasks/CronTaskRules.h"

#include <QColor>

namespace vantrel::CronTaskColors {

inline QColor green()
{
    return QColor(52, 199, 89);
}
inline QColor red()
{
    return QColor(255, 69, 58);
}
inline QColor orange()
{
    return QColor(255, 159, 10);
}
inline QColor tint(CronTaskRules::StatusTint tint)
{
    switch (tint) {
    case CronTaskRules::StatusTint::green:
        return green();
    case CronTaskRules::StatusTint::red:
        return red();
    case CronTaskRules::StatusTint::orange:
        break;
    }
    return orange();
}
// sRGB 0.15, 0.65, 0.88.
inline QColor delivery()
{
    return QColor::fromRgbF(0.15f, 0.65f, 0.88f);
}

} // namespace vantrel::CronTaskColors
