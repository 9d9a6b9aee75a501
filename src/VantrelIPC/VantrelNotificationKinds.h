#pragma once
// How insistently a notification is presented and where it is shown. One enumeration each,
// shared by the node's "system.notify" and the watch vocabulary (VantrelKit/NodeCommands) and
// by the app's own notifications (IpcSchema.h names them NotificationPriority and
// NotificationDelivery). They live here, below the kit, so both sides use the same type.

#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

enum class VantrelNotificationPriority { passive, active, timeSensitive };
// `autoDelivery` is the case whose raw value is "auto".
enum class VantrelNotificationDelivery { system, overlay, autoDelivery };

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelNotificationPriority, { vantrel::VantrelNotificationPriority::passive, "passive" },
    { vantrel::VantrelNotificationPriority::active, "active" },
    { vantrel::VantrelNotificationPriority::timeSensitive, "timeSensitive" })
VANTREL_STRING_ENUM(vantrel::VantrelNotificationDelivery, { vantrel::VantrelNotificationDelivery::system, "system" },
    { vantrel::VantrelNotificationDelivery::overlay, "overlay" },
    { vantrel::VantrelNotificationDelivery::autoDelivery, "auto" })
