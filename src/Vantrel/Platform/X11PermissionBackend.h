#pragma once
// Permissions that stand for the X display:
// - screen recording: an X11 display can be opened (the recorder grabs it with x11grab);
// - automation (the synthetic-input test): the display offers the XTEST extension.
// The first check opens a connection to the display on a worker thread (a remote DISPLAY may be
// slow to answer) and keeps it; later checks answer from it at once while the server keeps it
// open. An empty display name means $DISPLAY.

#include "PermissionBackend.h"

#include <QString>

#include <optional>

namespace vantrel {

class X11PermissionBackend final : public PermissionBackend
{
public:
    enum class Check { displayOpen, xtestPresent };
    explicit X11PermissionBackend(Check check, QString displayName = {});
    QCoro::Task<bool> granted() override;
    std::optional<bool> knownAnswer() const override { return probeKept(m_check, m_display); }

    // The check itself, blocking; for the worker thread.
    static bool probe(Check check, const QString &displayName);
    // The answer from the connection kept open, without waiting; nothing when there is none.
    static std::optional<bool> probeKept(Check check, const QString &displayName);

private:
    Check m_check;
    QString m_display;
};

} // namespace vantrel
