#pragma once
// Finds the JavaScript runtime `node` in a list of folders, asks it for its version (with a
// time limit) and decides whether it is new enough for the gateway. Failures are values.

#include "Vantrel/Gateway/ToolContext.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <compare>
#include <optional>
#include <variant>

namespace vantrel {

enum class RuntimeKind { node };
QString runtimeKindRawValue(RuntimeKind kind);

struct RuntimeVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;

    QString text() const;
    // The first "N.N.N" in the text.
    static std::optional<RuntimeVersion> from(const QString &string);
    friend auto operator<=>(const RuntimeVersion &, const RuntimeVersion &) = default;
};

struct RuntimeResolution
{
    RuntimeKind kind = RuntimeKind::node;
    QString path;
    RuntimeVersion version;
};

struct RuntimeResolutionError
{
    enum class Case { notFound, unsupported, versionParse };
    Case kind = Case::notFound;
    QStringList searchPaths;
    RuntimeKind runtime = RuntimeKind::node;
    RuntimeVersion found; // unsupported
    RuntimeVersion required; // unsupported
    QString path; // unsupported, versionParse
    QString raw; // versionParse
};

using RuntimeLookup = std::variant<RuntimeResolution, RuntimeResolutionError>;

namespace RuntimeLocator {

inline constexpr RuntimeVersion minimumVersion { 22, 16, 0 };
inline constexpr char downloadPage[] = "https://nodejs.org/en/download";

QCoro::Task<RuntimeLookup> resolve(ToolContext context, QStringList searchPaths);
QString describeFailure(const RuntimeResolutionError &error);

} // namespace RuntimeLocator
} // namespace vantrel
