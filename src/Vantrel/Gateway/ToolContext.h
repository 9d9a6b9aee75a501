#pragma once
// What the gateway tool helpers read from the world: the home folder, the app's resource
// folder, the process environment, the user defaults, the gateway's configuration, the app's
// version and the process runner. current() reads the live values; tests build their own.

#include "VantrelProtocol/AnyCodable.h"

#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class DefaultsReader;
class ProcessRunner;

struct ToolContext
{
    QString home;
    std::optional<QString> resourceDir;
    QProcessEnvironment environment;
    std::shared_ptr<const DefaultsReader> defaults;
    std::function<std::optional<protocol::AnyCodable::Object>()> loadConfig;
    std::optional<QString> appVersion;
    ProcessRunner *runner = nullptr; // nullptr: the system runner
    // Version queries are bounded: a tool that hangs must fail the check, not stall it.
    std::chrono::milliseconds versionQueryTimeout { 10000 };

    static ToolContext current();
    ProcessRunner &processRunner() const;
    const DefaultsReader &userDefaults() const;
    std::optional<protocol::AnyCodable::Object> configRoot() const;
};

// The configuration's gateway.port when it is a whole number.
std::optional<qint64> configuredGatewayPort(const std::optional<protocol::AnyCodable::Object> &root);

} // namespace vantrel
