#include "Vantrel/Health/HealthTexts.h"

#include <cmath>

namespace vantrel::HealthTexts {

QString capitalized(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            out += wordStart ? c.toUpper() : c.toLower();
            wordStart = false;
        } else {
            out += c;
            wordStart = true;
        }
    }
    return out;
}

QString wholeMilliseconds(double ms)
{
    if (!std::isfinite(ms))
        return QStringLiteral("unknown");
    return QString::number(std::trunc(ms), 'f', 0);
}

} // namespace vantrel::HealthTexts
