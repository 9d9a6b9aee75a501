#include "Vantrel/Support/Widgets/ElidedLabel.h"

namespace vantrel {

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : QLabel(parent)
    , m_full(text)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    QLabel::setText(text);
    // A reader reads the whole text, not the part that fits.
    setAccessibleName(text);
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::setText(elided(fontMetrics(), width()));
    QLabel::resizeEvent(event);
}

QString ElidedLabel::elided(const QFontMetrics &metrics, int width) const
{
    return metrics.elidedText(m_full, m_mode, width);
}

} // namespace vantrel
