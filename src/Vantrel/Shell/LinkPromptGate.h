#pragma once
// The one gate of what links put in front of the user: their notices, their Run questions and
// what they hand to the system's opener (a canvas page's mail link). At most one is open at a
// time, and the next opens no sooner than `spacingMs` after the one before it closed; one that
// comes sooner is refused, and the caller logs it. Links are handled one after another, so a
// link that comes while a prompt is open waits for it to close and then meets the spacing.
//
// A prompt that follows one of the same link (the failure of a run the user has just
// confirmed) does not wait for the spacing: it answers what the user did, and a link has at
// most two. Plain code on the main thread; the clock is the caller's.

#include <QtGlobal>

#include <functional>
#include <optional>

namespace vantrel {

class LinkPromptGate
{
public:
    static constexpr qint64 spacingMs = 1000;

    explicit LinkPromptGate(std::function<qint64()> nowMs);

    // Takes the gate for a prompt of the link numbered `link` (each link its own number): false
    // while a prompt is open or less than the spacing after the last one closed.
    bool tryOpen(quint64 link);
    // Whether tryOpen() would take it now.
    bool mayOpen(quint64 link) const;
    // The prompt that took the gate is gone; the spacing counts from now.
    void close();
    bool isOpen() const { return m_open; }

private:
    std::function<qint64()> m_nowMs;
    bool m_open = false;
    std::optional<qint64> m_closedAtMs;
    std::optional<quint64> m_lastLink;
};

} // namespace vantrel
