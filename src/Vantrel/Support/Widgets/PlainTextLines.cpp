#include "Vantrel/Support/Widgets/PlainTextLines.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>

#include <cmath>

namespace vantrel::PlainTextLines {

int heightFor(const QPlainTextEdit *edit, int lines)
{
    const qreal line = std::ceil(QFontMetricsF(edit->font()).lineSpacing());
    const qreal margins = 2 * edit->document()->documentMargin();
    return int(std::ceil(lines * line + margins)) + 1 + 2 * edit->frameWidth();
}

} // namespace vantrel::PlainTextLines
