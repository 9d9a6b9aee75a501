#include "VantrelTheme.h"

#include "Vantrel/Support/ReadableColors.h"

namespace vantrel::VantrelTheme {

namespace {

QColor rgb(int r, int g, int b, double alpha = 1.0)
{
    QColor color(r, g, b);
    color.setAlphaF(float(alpha));
    return color;
}

QColor white(double alpha)
{
    return rgb(255, 255, 255, alpha);
}

} // namespace

QColor bgPrimary()
{
    return rgb(9, 9, 11);
}
QColor bgSecondary()
{
    return rgb(17, 17, 19);
}
QColor bgTertiary()
{
    return rgb(24, 24, 27);
}
QColor bgCard()
{
    return rgb(20, 20, 22);
}
QColor bgElevated()
{
    return rgb(24, 24, 27);
}
QColor textPrimary()
{
    return rgb(242, 242, 247);
}
QColor textSecondary()
{
    return rgb(161, 161, 170);
}
QColor textMuted()
{
    // The faintest text: still 4.5:1 on the cards and raised surfaces.
    return rgb(138, 138, 147);
}
QColor accent()
{
    return rgb(59, 130, 246);
}
QColor accentFill()
{
    return rgb(37, 99, 235);
}
QColor accentGlow()
{
    return rgb(59, 130, 246, 0.4);
}
QColor accentBorder()
{
    return rgb(59, 130, 246, 0.12);
}
QColor accentBg()
{
    return rgb(59, 130, 246, 0.06);
}
QColor borderPrimary()
{
    return white(0.08);
}
QColor borderSubtle()
{
    return white(0.05);
}
QColor danger()
{
    return rgb(239, 68, 68);
}
QColor dangerText()
{
    return danger().lighter(118);
}
QColor success()
{
    return rgb(16, 185, 129);
}
QColor warning()
{
    return rgb(245, 158, 11);
}
QColor dotInactive()
{
    return white(0.15);
}

QPalette palette()
{
    // Every role of every group is set: a role left out would come from the desktop's palette
    // (a light desktop's black text or white buttons inside a dark window).
    QPalette p;
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        p.setColor(group, QPalette::Window, bgPrimary());
        p.setColor(group, QPalette::WindowText, textPrimary());
        // Fields and check boxes stand out from the window they sit in.
        p.setColor(group, QPalette::Base, rgb(28, 28, 31));
        p.setColor(group, QPalette::AlternateBase, bgTertiary());
        p.setColor(group, QPalette::ToolTipBase, bgElevated());
        p.setColor(group, QPalette::ToolTipText, textPrimary());
        p.setColor(group, QPalette::PlaceholderText, textMuted());
        p.setColor(group, QPalette::Text, textPrimary());
        // Raised above the window and the cards, so buttons and boxes read as controls.
        p.setColor(group, QPalette::Button, rgb(39, 39, 43));
        p.setColor(group, QPalette::ButtonText, textPrimary());
        p.setColor(group, QPalette::BrightText, QColor(Qt::white));
        p.setColor(group, QPalette::Light, rgb(63, 63, 70));
        p.setColor(group, QPalette::Midlight, rgb(39, 39, 42));
        p.setColor(group, QPalette::Mid, bgTertiary());
        p.setColor(group, QPalette::Dark, bgSecondary());
        p.setColor(group, QPalette::Shadow, QColor(Qt::black));
        p.setColor(group, QPalette::Highlight, accent());
        p.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        p.setColor(group, QPalette::Link, accent());
        p.setColor(group, QPalette::LinkVisited, accent().lighter(120));
        p.setColor(group, QPalette::NoRole, QColor(Qt::transparent));
    }
    p.setColor(QPalette::Disabled, QPalette::Window, bgPrimary());
    p.setColor(QPalette::Disabled, QPalette::Base, bgSecondary());
    p.setColor(QPalette::Disabled, QPalette::Button, bgTertiary());
    for (QPalette::ColorRole role :
        { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText })
        p.setColor(QPalette::Disabled, role, textMuted().darker(130));
    p.setColor(QPalette::Disabled, QPalette::Highlight, bgTertiary());
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, textMuted());
    // White on the accent is 3.7:1: a selection is filled a deeper blue.
    ReadableColors::makeReadable(p);
    return p;
}

} // namespace vantrel::VantrelTheme

namespace vantrel {

PointingHandCursorState::PointingHandCursorState(std::function<void()> push, std::function<void()> pop)
    : m_push(std::move(push))
    , m_pop(std::move(pop))
{
}

PointingHandCursorState::~PointingHandCursorState()
{
    disappeared();
}

void PointingHandCursorState::hoverChanged(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    if (hovering) {
        if (m_push)
            m_push();
    } else if (m_pop) {
        m_pop();
    }
}

void PointingHandCursorState::disappeared()
{
    if (!m_hovering)
        return;
    m_hovering = false;
    if (m_pop)
        m_pop();
}

} // namespace vantrel
