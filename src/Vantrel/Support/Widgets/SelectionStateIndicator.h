#pragma once
// The mark at the end of a selectable settings row: a filled check circle in the accent colour
// when the row is selected, an outlined arrow circle in the secondary colour otherwise.

#include <QWidget>

namespace vantrel {

class SelectionStateIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit SelectionStateIndicator(QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override { return { 18, 18 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
};

} // namespace vantrel
