#include "ColorHexSupport.h"

#include <cctype>

namespace vantrel::ColorHexSupport {

std::optional<QColor> color(const std::optional<QString> &hex)
{
    QString t = hex.value_or(QString()).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (t.startsWith(QLatin1Char('#')))
        t.remove(0, 1);
    if (t.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint value = t.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    for (const QChar c : t) {
        if (!std::isxdigit(c.unicode() < 128 ? int(c.unicode()) : 0))
            return std::nullopt;
    }
    return QColor::fromRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

} // namespace vantrel::ColorHexSupport
