#pragma once
// Two items on one line where the width holds both at their preferred widths, else the second
// below the first; each keeps its preferred width (up to the width there is) and sits at the
// leading edge (or, on one line, the second at the trailing edge when asked). The line's height
// for a width follows, so the layouts around it give it the room it takes there.

#include <QLayout>

#include <array>

namespace vantrel {

class BesideOrBelowLayout : public QLayout
{
public:
    explicit BesideOrBelowLayout(QWidget *parent = nullptr);
    ~BesideOrBelowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

    // Whether the items go on one line at this width (the layout's margins included).
    bool besideAt(int width) const;
    // On one line, the second item at the trailing edge (a row's buttons) rather than beside
    // the first.
    void setSecondAtTrailingEdge(bool trailing)
    {
        m_secondAtTrailingEdge = trailing;
        invalidate();
    }

private:
    QList<QLayoutItem *> shown() const;
    int gap() const;

    std::array<QLayoutItem *, 2> m_items {};
    bool m_secondAtTrailingEdge = false;
};

} // namespace vantrel
