#pragma once
// How a permission is shown: its title, the sentence that says what it is for, the name of
// its icon in the desktop's icon theme, and what a granted row says. Shared by the settings
// pane and onboarding.
//
// On a Wayland session screen recording has no lasting grant: the desktop asks at each capture
// (its portal), so its row says that, and where the answer is changed, rather than "Granted".

#include "VantrelIPC/Capability.h"

#include <QString>

namespace vantrel {

struct PermissionPresentation
{
    QString title;
    QString explanation;
    QString iconName;
    QString grantedCaption = QStringLiteral("Granted");

    // For this process's session.
    static PermissionPresentation of(Capability capability);
    static PermissionPresentation of(Capability capability, bool waylandSession);
};

} // namespace vantrel
