#pragma once
// How a permission is shown: its title, the sentence that says what it is for, and the name
// of its icon in the desktop's icon theme. Shared by the settings pane and onboarding.

#include "VantrelIPC/Capability.h"

#include <QString>

namespace vantrel {

struct PermissionPresentation
{
    QString title;
    QString explanation;
    QString iconName;

    static PermissionPresentation of(Capability capability);
};

} // namespace vantrel
