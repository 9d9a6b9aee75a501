#pragma once
// The context-window gauge: a rounded track with a fill as long as the used share, green, then
// yellow from 60 %, orange from 80 % and red from 95 %. The fill is never narrower than one
// point, so an empty window still shows where the bar starts. Its length is what the bar tells:
// the fill is deepened as far as it needs to stand out from the track at 3:1.

#include <QWidget>

#include <optional>

namespace vantrel {

class ContextUsageBar : public QWidget
{
    Q_OBJECT
public:
    // A width above 0 fixes the bar's width; otherwise it takes the width it is given.
    ContextUsageBar(
        qint64 usedTokens, qint64 contextTokens, std::optional<int> width, int height, QWidget *parent = nullptr);
    ContextUsageBar(qint64 usedTokens, qint64 contextTokens, int height, QWidget *parent = nullptr)
        : ContextUsageBar(usedTokens, contextTokens, std::nullopt, height, parent)
    {
    }

    static QColor tint(qint64 usedTokens, qint64 contextTokens, const QPalette &palette);
    static QColor trackFill(const QPalette &palette);
    static QColor trackStroke(const QPalette &palette);
    // The fill's width for a bar of the given width.
    static double fillWidth(double barWidth, qint64 usedTokens, qint64 contextTokens);
    // Draws the bar into a rectangle; views that paint their own rows use it too, naming the
    // colour they paint it over (else the palette's window and fields).
    static void paint(QPainter &painter, const QRectF &rect, qint64 usedTokens, qint64 contextTokens,
        const QPalette &palette, const QColor &surface = {});

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_used;
    qint64 m_context;
    int m_height;
};

} // namespace vantrel
