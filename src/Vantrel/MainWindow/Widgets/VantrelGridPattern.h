#pragma once
// A decorative background: a fine grid in the accent colour over which cell-sized squares fade
// in and out one after another at random cells, fading out towards the edges (a radial mask
// from radius 50 to 400 around the centre). It takes no mouse input, so it can lie under
// interactive content. The rounds run only while the pattern is visible.
//
// A frame draws again only the squares whose colour changed on screen, and none of them where
// content above hides them (the owner says where): the widgets there are then not drawn again
// with every frame either.

#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vantrel {

class VantrelGridPattern : public QWidget
{
    Q_OBJECT
public:
    VantrelGridPattern(
        qreal cellSize, int numSquares, double maxOpacity, double animationDuration, QWidget *parent = nullptr);

    // Columns (or rows) for a length: whole cells plus one.
    static int cellCount(qreal length, qreal cellSize);
    // A square's opacity `t` seconds into its round: up to the maximum over half the duration,
    // back to 0 over the other half, then 0 for 0.3 s.
    static double roundOpacity(double t, double maxOpacity, double duration);
    // The radial mask at a distance from the centre: 1 within 50, 0 from 400 on.
    static double maskAt(double distance);

    // Seconds since the pattern came on screen (tests set a clock).
    void setClock(std::function<double()> secondsSinceShown);
    // The colour the pattern lies on. The pattern then paints it itself and is opaque, so what
    // lies under it is not drawn again with its frames.
    void setBackground(const QColor &colour);
    // The part of the pattern that content above paints opaquely, in the pattern's coordinates.
    void setCoveredRegion(std::function<QRegion()> covered) { m_covered = std::move(covered); }
    int columns() const { return m_cols; }
    int rows() const { return m_rows; }
    // Cell and opacity of square k as last advanced.
    QPoint squareCell(int k) const { return m_squares.value(k).cell; }
    double squareOpacity(int k) const { return m_squares.value(k).opacity; }
    bool isAnimating() const { return m_timer.isActive(); }
    // Moves every square to the clock's present.
    void advance();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Square
    {
        QPoint cell;
        double opacity = 0;
        int round = -1;
    };
    QRectF squareRect(const Square &square) const;
    // The alpha a square at `rect` is filled with, after the mask.
    int shownAlpha(const QRectF &rect, double opacity) const;
    const QPixmap &gridLines();
    void randomize(Square &square) const;

    qreal m_cellSize;
    double m_maxOpacity;
    double m_duration;
    int m_cols = 1;
    int m_rows = 1;
    QList<Square> m_squares;
    QTimer m_timer;
    QElapsedTimer m_shown;
    QPixmap m_lines;
    QColor m_linesColor;
    QColor m_background;
    std::function<double()> m_clock;
    std::function<QRegion()> m_covered;
};

} // namespace vantrel
