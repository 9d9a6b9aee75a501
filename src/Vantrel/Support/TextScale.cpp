#include "Vantrel/Support/TextScale.h"

#include <QFontInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace vantrel::TextScale {

double factor()
{
    const int desktop = QFontInfo(QGuiApplication::font()).pixelSize();
    return std::clamp(desktop / 13.0, 1.0, 2.0);
}

int pixels(int base)
{
    return int(std::lround(base * factor()));
}

} // namespace vantrel::TextScale
