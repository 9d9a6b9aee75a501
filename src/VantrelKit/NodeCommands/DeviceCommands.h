#pragma once
// The command names of the families whose records belong with their handlers or are not
// used by this app: canvas, agent-to-UI, camera, screen, location, browser and device; and
// the device family's result records. This app serves no device command: the records are
// what a node that serves them writes and a caller reads, taken as given (nothing clamped).

#include "VantrelProtocol/RecordCoding.h"

#include <QList>

namespace vantrel {

enum class VantrelCanvasCommand { present, hide, navigate, evalJS, snapshot };
enum class VantrelCanvasA2UICommand { push, pushJSONL, reset };
enum class VantrelCameraCommand { list, snap, clip };
enum class VantrelScreenCommand { record };
enum class VantrelLocationCommand { get };
enum class VantrelBrowserCommand { proxy };
enum class VantrelDeviceCommand { status, info };

enum class VantrelBatteryState { unknown, unplugged, charging, full };
enum class VantrelThermalState { nominal, fair, serious, critical };
enum class VantrelNetworkPathStatus { satisfied, unsatisfied, requiresConnection };
enum class VantrelNetworkInterfaceType { wifi, cellular, wired, other };

struct VantrelBatteryStatusPayload
{
    std::optional<double> level; // the node's own scale
    VantrelBatteryState state = VantrelBatteryState::unknown;
    bool lowPowerModeEnabled = false;
    friend bool operator==(const VantrelBatteryStatusPayload &, const VantrelBatteryStatusPayload &) = default;
    VANTREL_RECORD(VantrelBatteryStatusPayload, VANTREL_FIELD("level", level), VANTREL_FIELD("state", state),
        VANTREL_FIELD("lowPowerModeEnabled", lowPowerModeEnabled))
};

struct VantrelThermalStatusPayload
{
    VantrelThermalState state = VantrelThermalState::nominal;
    friend bool operator==(const VantrelThermalStatusPayload &, const VantrelThermalStatusPayload &) = default;
    VANTREL_RECORD(VantrelThermalStatusPayload, VANTREL_FIELD("state", state))
};

struct VantrelStorageStatusPayload
{
    qint64 totalBytes = 0;
    qint64 freeBytes = 0;
    qint64 usedBytes = 0;
    friend bool operator==(const VantrelStorageStatusPayload &, const VantrelStorageStatusPayload &) = default;
    VANTREL_RECORD(VantrelStorageStatusPayload, VANTREL_FIELD("totalBytes", totalBytes),
        VANTREL_FIELD("freeBytes", freeBytes), VANTREL_FIELD("usedBytes", usedBytes))
};

struct VantrelNetworkStatusPayload
{
    VantrelNetworkPathStatus status = VantrelNetworkPathStatus::unsatisfied;
    bool isExpensive = false;
    bool isConstrained = false;
    QList<VantrelNetworkInterfaceType> interfaces; // in the node's order
    friend bool operator==(const VantrelNetworkStatusPayload &, const VantrelNetworkStatusPayload &) = default;
    VANTREL_RECORD(VantrelNetworkStatusPayload, VANTREL_FIELD("status", status),
        VANTREL_FIELD("isExpensive", isExpensive), VANTREL_FIELD("isConstrained", isConstrained),
        VANTREL_FIELD("interfaces", interfaces))
};

// The result of "device.status".
struct VantrelDeviceStatusPayload
{
    VantrelBatteryStatusPayload battery;
    VantrelThermalStatusPayload thermal;
    VantrelStorageStatusPayload storage;
    VantrelNetworkStatusPayload network;
    double uptimeSeconds = 0;
    friend bool operator==(const VantrelDeviceStatusPayload &, const VantrelDeviceStatusPayload &) = default;
    VANTREL_RECORD(VantrelDeviceStatusPayload, VANTREL_FIELD("battery", battery), VANTREL_FIELD("thermal", thermal),
        VANTREL_FIELD("storage", storage), VANTREL_FIELD("network", network),
        VANTREL_FIELD("uptimeSeconds", uptimeSeconds))
};

// The result of "device.info".
struct VantrelDeviceInfoPayload
{
    QString deviceName;
    QString modelIdentifier;
    QString systemName;
    QString systemVersion;
    QString appVersion;
    QString appBuild;
    QString locale;
    friend bool operator==(const VantrelDeviceInfoPayload &, const VantrelDeviceInfoPayload &) = default;
    VANTREL_RECORD(VantrelDeviceInfoPayload, VANTREL_FIELD("deviceName", deviceName),
        VANTREL_FIELD("modelIdentifier", modelIdentifier), VANTREL_FIELD("systemName", systemName),
        VANTREL_FIELD("systemVersion", systemVersion), VANTREL_FIELD("appVersion", appVersion),
        VANTREL_FIELD("appBuild", appBuild), VANTREL_FIELD("locale", locale))
};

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
VANTREL_STRING_ENUM(vantrel::VantrelBatteryState, { vantrel::VantrelBatteryState::unknown, "unknown" },
    { vantrel::VantrelBatteryState::unplugged, "unplugged" }, { vantrel::VantrelBatteryState::charging, "charging" },
    { vantrel::VantrelBatteryState::full, "full" })
VANTREL_STRING_ENUM(vantrel::VantrelThermalState, { vantrel::VantrelThermalState::nominal, "nominal" },
    { vantrel::VantrelThermalState::fair, "fair" }, { vantrel::VantrelThermalState::serious, "serious" },
    { vantrel::VantrelThermalState::critical, "critical" })
VANTREL_STRING_ENUM(vantrel::VantrelNetworkPathStatus, { vantrel::VantrelNetworkPathStatus::satisfied, "satisfied" },
    { vantrel::VantrelNetworkPathStatus::unsatisfied, "unsatisfied" },
    { vantrel::VantrelNetworkPathStatus::requiresConnection, "requiresConnection" })
VANTREL_STRING_ENUM(vantrel::VantrelNetworkInterfaceType, { vantrel::VantrelNetworkInterfaceType::wifi, "wifi" },
    { vantrel::VantrelNetworkInterfaceType::cellular, "cellular" },
    { vantrel::VantrelNetworkInterfaceType::wired, "wired" }, { vantrel::VantrelNetworkInterfaceType::other, "other" })
