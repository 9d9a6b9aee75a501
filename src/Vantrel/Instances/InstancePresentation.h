#pragma once
// What the instances pane derives from one entry and the current time: the presence light,
// the icons, the device label, the update summary and the reason's short text and help.
// Pure functions; the pane draws them.
//
// Ages are worked out in floating point and saturated, so no time stamp the gateway sends can
// overflow a conversion: a far-future entry is Active, a far-past one Stale, and a time that
// is not a number reads "unknown".

#include "Vantrel/Instances/InstanceInfo.h"
#include "Vantrel/Support/DeviceModelCatalog.h"

#include <QString>

#include <functional>
#include <optional>

namespace vantrel::InstancePresentation {

enum class Presence { active, idle, stale };
struct PresenceStatus
{
    Presence presence = Presence::stale;
    QString label; // "Active", "Idle", "Stale"
};

// Whole seconds from tsMs to nowMs, cut toward zero and saturated; none when not a number.
std::optional<qint64> ageSeconds(double tsMs, double nowMs);
PresenceStatus presenceStatus(double tsMs, double nowMs);
// The age of ts as the pane words it ("just now", "5m ago", ...); "unknown" when not a number.
QString ageText(double tsMs, double nowMs);

bool isGateway(const InstanceInfo &info);
QString platformIcon(const QString &platform);
// `hasSymbol` says whether a glyph of that name exists.
QString leadingDeviceSymbol(const InstanceInfo &info, const std::optional<DevicePresentation> &device,
    const std::function<bool(const QString &)> &hasSymbol);

struct Label
{
    std::optional<QString> icon;
    QString text;
};
std::optional<Label> deviceLabel(const InstanceInfo &info, const std::optional<DevicePresentation> &device);

std::optional<QString> reasonShortText(const std::optional<QString> &reason);
QString reasonHelp(const std::optional<QString> &reason);
// "3m ago · Heartbeat"; none for gateway rows.
std::optional<QString> updateSummaryText(const InstanceInfo &info, double nowMs);

} // namespace vantrel::InstancePresentation
