// The permissions pane standalone (the settings window does not host tabs yet): a mix of
// granted, pending and missing permissions, and the identity warning.
#include "Vantrel/Permissions/Widgets/PermissionRow.h"
#include "Vantrel/Permissions/Widgets/PermissionStatusList.h"
#include "Vantrel/Permissions/Widgets/PermissionsSettings.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Async/Detached.h"
#include "ViewShots.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace vantrel;

VANTREL_VIEW_SHOT("permissions")
{
    PermissionsSettings::Inputs inputs;
    inputs.status = { { Capability::notifications, true }, { Capability::screenRecording, true },
        { Capability::microphone, true }, { Capability::camera, false }, { Capability::location, false } };
    // The grant flow never finishes here, so the camera row stays "Checking…".
    auto never = AsyncPromise<PermissionStatusMap>::create();
    inputs.grantFlow.ensure
        = [never](QList<Capability>, bool) -> QCoro::Task<PermissionStatusMap> { co_return co_await never->wait(); };
    inputs.permissionIdentityIssue
        = QStringLiteral("Vantrel was started from a different build than the one that holds these permissions.");
    auto defaults = std::make_shared<UserDefaults>();
    defaults->setString(AppDefaultsKeys::locationMode, protocol::rawValue(VantrelLocationMode::whileUsing));
    inputs.defaults = defaults;
    PermissionsSettings pane(std::move(inputs));
    pane.resize(560, 900);
    runDetached(pane.statusList()->flow().handle(Capability::camera), QStringLiteral("ask for the camera"));
    shot.save(&pane, QStringLiteral("permissions"));
}

// The location settings at the foot of the pane: off (the precise switch unavailable), and
// "Always" with precise location switched off.
VANTREL_VIEW_SHOT("permissions-location")
{
    for (const VantrelLocationMode mode : { VantrelLocationMode::off, VantrelLocationMode::always }) {
        PermissionsSettings::Inputs inputs;
        for (const Capability capability : { Capability::notifications, Capability::screenRecording,
                 Capability::microphone, Capability::camera, Capability::location })
            inputs.status[capability] = true;
        auto defaults = std::make_shared<UserDefaults>();
        defaults->setString(AppDefaultsKeys::locationMode, protocol::rawValue(mode));
        if (mode == VantrelLocationMode::always)
            defaults->setBool(AppDefaultsKeys::locationPreciseEnabled, false);
        inputs.defaults = defaults;
        PermissionsSettings pane(std::move(inputs));
        pane.resize(560, 420);
        pane.show();
        viewshots::ShotContext::settle();
        // Scrolled to the foot, where the location settings are.
        if (auto *scroll = pane.findChild<QScrollArea *>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shot.save(&pane, QStringLiteral("permissions-location-") + protocol::rawValue(mode));
    }
}
