#pragma once
// What this machine tells the gateway about itself in a presence beacon, and what the
// instances list shows for it when the gateway lists nothing: one seam over the system.
//
// Live facts: the host name, the primary IPv4 address (the first interface that is up and not
// a loopback), the DMI product name as the model, the login manager's idle hint, the kernel's
// version as "linux X.Y.Z", and the app's version and build. Tests fill in their own.

#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

struct PresenceFacts
{
    std::function<QString()> hostName;
    std::function<std::optional<QString>()> primaryIPv4;
    std::function<std::optional<QString>()> modelIdentifier;
    std::function<std::optional<qint64>()> lastInputSeconds;
    std::function<QString()> platform; // "linux 6.1.0"
    std::function<std::optional<QString>()> shortVersion; // absent: "dev"
    std::function<QString()> build; // may be empty

    static PresenceFacts live();

    // "linux " and the kernel's major.minor.patch ("6.1.0-13-amd64" -> "linux 6.1.0").
    static QString platformFor(const QString &kernelVersion);
    // The short version, and " (build)" when the trimmed build is set and differs from it.
    static QString versionString(const std::optional<QString> &shortVersion, const QString &build);
};

} // namespace vantrel
