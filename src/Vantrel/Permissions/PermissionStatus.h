#pragma once
// A permission status map: one entry per capability asked for, true when granted. A
// capability missing from a map counts as not granted.

#include "VantrelIPC/Capability.h"

#include <map>

namespace vantrel {

using PermissionStatusMap = std::map<Capability, bool>;

inline bool isGranted(const PermissionStatusMap &status, Capability capability)
{
    const auto it = status.find(capability);
    return it != status.end() && it->second;
}

} // namespace vantrel
