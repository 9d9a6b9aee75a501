#pragma once
// Items side by side, left-aligned, continuing on the next row where the width runs out (when
// wrapping), each at its preferred size; as a plain row, as wide as all of them. Wrapping, the
// height follows the width, so a row of buttons or capsules never runs past its column's edge.

#include <QLayout>
#include <QList>

namespace vantrel {

class FlowLayout : public QLayout
{
public:
    // `spacing` between items of a row and between rows.
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 0);
    ~FlowLayout() override;

    bool wraps() const { return m_wraps; }
    void setWraps(bool wraps);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in `rect` (or only measures); returns the height used.
    int arrange(const QRect &rect, bool place) const;

    QList<QLayoutItem *> m_items;
    bool m_wraps = false;
};

} // namespace vantrel
