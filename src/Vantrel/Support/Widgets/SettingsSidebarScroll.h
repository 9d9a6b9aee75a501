#pragma once
// The sidebar card of the two-column settings panes: a vertically scrolling column, padded
// 10 px, in a card 220 to 280 px wide (240 preferred) drawn on the window colour with rounded
// corners, as tall as the pane.

#include <QScrollArea>

class QVBoxLayout;

namespace vantrel {

class SettingsSidebarScroll : public QScrollArea
{
    Q_OBJECT
public:
    explicit SettingsSidebarScroll(QWidget *parent = nullptr);

    // The column the owner fills; a stretch at its end keeps the content at the top.
    QVBoxLayout *contentLayout() const { return m_layout; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

} // namespace vantrel
