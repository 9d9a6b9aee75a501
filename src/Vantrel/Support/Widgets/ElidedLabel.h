#pragma once
// One line of plain text cut to the label's width (at its end, its start or in its middle); the
// label keeps the whole text, and a reader reads it. Where it is cut otherwise (at whole words), a subclass says how.

#include <QLabel>

namespace vantrel {

class ElidedLabel : public QLabel
{
public:
    ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent = nullptr);

    const QString &fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The text shown at `width`.
    virtual QString elided(const QFontMetrics &metrics, int width) const;

private:
    QString m_full;
    Qt::TextElideMode m_mode;
};

} // namespace vantrel
