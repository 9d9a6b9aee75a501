#pragma once
// The fixed dark palette of the main window and the app's other dark-styled surfaces. The
// colours do not follow the desktop's light or dark theme. `palette()` turns them into a
// QPalette, so menus, scroll bars and dialogs opened from those windows match.

#include <QColor>
#include <QPalette>

#include <functional>

namespace vantrel::VantrelTheme {

QColor bgPrimary();
QColor bgSecondary();
QColor bgTertiary();
QColor bgCard();
QColor bgElevated();
QColor textPrimary();
QColor textSecondary();
QColor textMuted();
QColor accent();
// The accent as a fill behind white text (filled buttons, the selected segment): a deeper
// blue, since white on the accent itself stays below 4.5:1.
QColor accentFill();
QColor accentGlow();
QColor accentBorder();
QColor accentBg();
QColor borderPrimary();
QColor borderSubtle();
QColor danger();
// The danger red as text on the dark surfaces: lightened, as the plain red is 4.4:1 on the cards.
QColor dangerText();
QColor success();
QColor warning();
QColor dotInactive();

// The colours above as a widget palette (active, inactive and disabled groups).
QPalette palette();

} // namespace vantrel::VantrelTheme

namespace vantrel {

// The pointing-hand cursor over one widget: pushed on enter, popped on leave or when the
// widget goes away while hovered. Repeated reports are ignored, so each push is popped once
// and nothing is popped that this tracker did not push.
class PointingHandCursorState
{
public:
    PointingHandCursorState(std::function<void()> push, std::function<void()> pop);
    ~PointingHandCursorState();

    void hoverChanged(bool hovering);
    void disappeared();
    bool isHovering() const { return m_hovering; }

private:
    std::function<void()> m_push;
    std::function<void()> m_pop;
    bool m_hovering = false;
};

} // namespace vantrel
