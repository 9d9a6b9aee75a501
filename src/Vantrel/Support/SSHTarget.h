#pragma once
// An SSH target "[user@]host[:port]" (an "ssh " prefix tolerated).

#include <QString>

#include <optional>

namespace vantrel {

struct SSHTarget
{
    std::optional<QString> user;
    QString host;
    int port = 22;

    // None for empty text, a missing host, a host that looks like an option, or a bad port.
    static std::optional<SSHTarget> parse(const QString &text);
};

} // namespace vantrel
