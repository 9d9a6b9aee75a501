#pragma once
// A level as a row of rounded cells (green, then yellow, then red), unlit cells faint gray,
// inside a faint rounded outline.

#include <QWidget>

namespace vantrel {

class MicLevelBar : public QWidget
{
    Q_OBJECT
public:
    explicit MicLevelBar(int segments = 12, QWidget *parent = nullptr);

    double level() const { return m_level; }
    void setLevel(double level);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_segments;
    double m_level = 0;
};

} // namespace vantrel
