#pragma once
// The command names of the families whose records belong with their handlers or are not
// used by this app: canvas, agent-to-UI, camera, screen, location, browser and device.

#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

enum class VantrelCanvasCommand { present, hide, navigate, evalJS, snapshot };
enum class VantrelCanvasA2UICommand { push, pushJSONL, reset };
enum class VantrelCameraCommand { list, snap, clip };
enum class VantrelScreenCommand { record };
enum class VantrelLocationCommand { get };
enum class VantrelBrowserCommand { proxy };
enum class VantrelDeviceCommand { status, info };

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelCanvasCommand, { vantrel::VantrelCanvasCommand::present, "canvas.present" },
    { vantrel::VantrelCanvasCommand::hide, "canvas.hide" },
    { vantrel::VantrelCanvasCommand::navigate, "canvas.navigate" },
    { vantrel::VantrelCanvasCommand::evalJS, "canvas.eval" },
    { vantrel::VantrelCanvasCommand::snapshot, "canvas.snapshot" })
VANTREL_STRING_ENUM(vantrel::VantrelCanvasA2UICommand, { vantrel::VantrelCanvasA2UICommand::push, "canvas.a2ui.push" },
    { vantrel::VantrelCanvasA2UICommand::pushJSONL, "canvas.a2ui.pushJSONL" },
    { vantrel::VantrelCanvasA2UICommand::reset, "canvas.a2ui.reset" })
VANTREL_STRING_ENUM(vantrel::VantrelCameraCommand, { vantrel::VantrelCameraCommand::list, "camera.list" },
    { vantrel::VantrelCameraCommand::snap, "camera.snap" }, { vantrel::VantrelCameraCommand::clip, "camera.clip" })
VANTREL_STRING_ENUM(vantrel::VantrelScreenCommand, { vantrel::VantrelScreenCommand::record, "screen.record" })
VANTREL_STRING_ENUM(vantrel::VantrelLocationCommand, { vantrel::VantrelLocationCommand::get, "location.get" })
VANTREL_STRING_ENUM(vantrel::VantrelBrowserCommand, { vantrel::VantrelBrowserCommand::proxy, "browser.proxy" })
VANTREL_STRING_ENUM(vantrel::VantrelDeviceCommand, { vantrel::VantrelDeviceCommand::status, "device.status" },
    { vantrel::VantrelDeviceCommand::info, "device.info" })
