#pragma once
// Permissions that stand for the X display:
// - screen recording: an X11 display can be opened (the recorder grabs it with x11grab);
// - automation (the synthetic-input test): the display offers the XTEST extension.
// The display is asked on a worker thread (a remote DISPLAY may be slow to answer); an empty
// display name means $DISPLAY.

#include "PermissionBackend.h"

#include <QString>

namespace vantrel {

class X11PermissionBackend final : public PermissionBackend
{
public:
    enum class Check { displayOpen, xtestPresent };
    explicit X11PermissionBackend(Check check, QString displayName = {});
    QCoro::Task<bool> granted() override;

    // The check itself, blocking; for the worker thread.
    static bool probe(Check check, const QString &displayName);

private:
    Check m_check;
    QString m_display;
};

} // namespace vantrel
