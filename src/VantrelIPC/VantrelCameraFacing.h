#pragma once
// Which camera a capture uses when no device is named. One enumeration, shared by the node's
// camera vocabulary (VantrelKit/NodeCommands/CameraCommands.h) and the app's own schema
// (IpcSchema.h names it CameraFacing); it lives here, below the kit, so both use one type.

#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

enum class VantrelCameraFacing { back, front };

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelCameraFacing, { vantrel::VantrelCameraFacing::back, "back" },
    { vantrel::VantrelCameraFacing::front, "front" })
