#pragma once
// The presence reporter as the control channel sees it: one beacon at once after the link
// comes up. Until the reporter is installed as the shared instance, nothing is sent.

#include <QString>

#include <memory>

namespace vantrel {

class PresenceBeacon
{
public:
    virtual ~PresenceBeacon() = default;
    // Returns at once; the beacon is sent in the background.
    virtual void sendImmediate(const QString &reason) = 0;

    static PresenceBeacon &shared();
};

} // namespace vantrel
