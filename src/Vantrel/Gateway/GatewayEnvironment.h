#pragma once
// Which port the local gateway uses, whether this machine can run it (a tool or project whose
// version fits the app's, and a new enough runtime where the gateway runs under one: not for a
// native tool) and the command that runs it in the foreground. Nothing throws; version queries
// are bounded by the context's limit and a query that times out fails the check.

#include "Vantrel/Gateway/ToolContext.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace vantrel {

struct GatewayEnvironmentKind
{
    enum class Case { incompatible, error, checking, ok, missingNode, missingGateway };
    Case kind = Case::checking;
    QString found; // incompatible
    QString required; // incompatible
    QString text; // error

    static GatewayEnvironmentKind incompatible(QString found, QString required)
    {
        return { Case::incompatible, std::move(found), std::move(required), {} };
    }
    static GatewayEnvironmentKind error(QString text) { return { Case::error, {}, {}, std::move(text) }; }
    static GatewayEnvironmentKind of(Case c) { return { c, {}, {}, {} }; }
    friend bool operator==(const GatewayEnvironmentKind &, const GatewayEnvironmentKind &) = default;
};

struct GatewayEnvironmentStatus
{
    GatewayEnvironmentKind kind;
    std::optional<QString> nodeVersion;
    std::optional<QString> gatewayVersion;
    std::optional<QString> requiredGateway;
    QString message;
    friend bool operator==(const GatewayEnvironmentStatus &, const GatewayEnvironmentStatus &) = default;
};

struct GatewayCommandResolution
{
    GatewayEnvironmentStatus status;
    std::optional<QStringList> command;
};

struct Semver
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    QString text() const;
    static std::optional<Semver> parse(const std::optional<QString> &text);
    friend bool operator==(const Semver &, const Semver &) = default;
};

namespace GatewayEnvironment {

inline constexpr int defaultPort = 18789;
inline const QStringList supportedBindModes { QStringLiteral("loopback"), QStringLiteral("tailnet"),
    QStringLiteral("lan"), QStringLiteral("auto") };

int gatewayPort(const ToolContext &context);
inline int gatewayPort()
{
    return gatewayPort(ToolContext::current());
}
std::optional<QString> expectedGatewayVersionString(const ToolContext &context);
std::optional<QString> preferredGatewayBind(const ToolContext &context);
std::optional<Semver> readLocalGatewayVersion(const QString &projectRoot);

QCoro::Task<GatewayEnvironmentStatus> check(ToolContext context);
QCoro::Task<GatewayCommandResolution> resolveGatewayCommand(ToolContext context);

} // namespace GatewayEnvironment
} // namespace vantrel
