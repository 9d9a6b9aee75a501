#pragma once
// The sidebar card of the two-column settings panes: a vertically scrolling column, padded
// 10 px, in a card 220 to 280 px wide (240 preferred) drawn on the window colour with rounded
// corners, as tall as the pane; compact, as narrow as its content.

#include <QScrollArea>

class QVBoxLayout;

namespace vantrel {

class SettingsSidebarScroll : public QScrollArea
{
    Q_OBJECT
public:
    explicit SettingsSidebarScroll(QWidget *parent = nullptr);

    static constexpr int preferredWidth = 240;

    // The column the owner fills; a stretch at its end keeps the content at the top.
    QVBoxLayout *contentLayout() const { return m_layout; }

    QSize sizeHint() const override;
    // As narrow as a column of `rowWidth` wide rows rather than the card's 220 to 280 px.
    void setCompact(bool compact, int rowWidth = 0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
    bool m_compact = false;
};

} // namespace vantrel
