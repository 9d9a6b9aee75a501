#pragma once
// Keeps the control the keyboard moves to in view. Qt scrolls a scroll area to its focused child
// only when Tab moves within the area; Tab from outside it (from a window's foot bar, a toolbar,
// round from the window's last stop) leaves the control where it is, scrolled away, its focus
// ring unseen, and the next key acts on something the user cannot see. install() watches the
// application's focus changes by keyboard and scrolls each scroll area around the new focus to
// show it, the innermost first. Main thread only; installing twice does nothing more.

namespace vantrel::FocusInView {

void install();

} // namespace vantrel::FocusInView
