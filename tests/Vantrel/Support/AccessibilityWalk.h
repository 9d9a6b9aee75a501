#pragma once
// Reads the accessibility tree as a screen reader does: from a window down, each node's name,
// description, role, state, place and children. A widget handed to accessibility that is
// already gone (or not yet made) faults here as it would under Orca.
//
// ScreenReaderWalker plays Orca's part while it lives: accessibility is switched on, and every
// event the app reports (a child added, a focus change, a name change) walks the whole tree of
// the window it came from, at that moment, as the desktop's bridge lets a reader do. The event
// then goes on to the bridge as without the walker, for readers in other processes.

#include <QAccessible>

class QObject;

namespace vantrel::test {

// Asks the desktop's accessibility bus to switch accessibility on, as a screen reader does when
// it starts, and waits until Qt's bridge is on. False where there is no such bus (no session
// bus, the offscreen platform).
bool switchOnDesktopAccessibility();

// The number of nodes read under `root` (itself included), at most `limit`.
int walkAccessibilityTree(QObject *root, int limit = 20000);

class ScreenReaderWalker
{
public:
    ScreenReaderWalker();
    ~ScreenReaderWalker();
    ScreenReaderWalker(const ScreenReaderWalker &) = delete;
    ScreenReaderWalker &operator=(const ScreenReaderWalker &) = delete;

    // How many events led to a walk, and how many nodes the walks read in all.
    int walks() const;
    long long nodes() const;

private:
    QAccessible::UpdateHandler m_previous = nullptr;
    bool m_wasActive = false;
};

} // namespace vantrel::test
