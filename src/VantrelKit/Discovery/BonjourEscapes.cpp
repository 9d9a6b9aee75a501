#include "BonjourEscapes.h"

namespace vantrel::BonjourEscapes {

namespace {
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

QString decode(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('\\') && i + 3 < name.size() && isAsciiDigit(name.at(i + 1))
            && isAsciiDigit(name.at(i + 2)) && isAsciiDigit(name.at(i + 3))) {
            const int code = name.mid(i + 1, 3).toInt();
            out += QChar(char16_t(code));
            i += 3;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace vantrel::BonjourEscapes
