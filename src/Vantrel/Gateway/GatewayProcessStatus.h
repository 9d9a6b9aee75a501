#pragma once
// What the local gateway manager last established, with the label the debug views show.

#include <QString>

#include <optional>

namespace vantrel {

struct GatewayProcessStatus
{
    enum class Case { stopped, starting, running, attachedExisting, failed };
    Case kind = Case::stopped;
    std::optional<QString> details; // running/attachedExisting: details; failed: the reason

    static GatewayProcessStatus stopped() { return { Case::stopped, std::nullopt }; }
    static GatewayProcessStatus starting() { return { Case::starting, std::nullopt }; }
    static GatewayProcessStatus running(std::optional<QString> details)
    {
        return { Case::running, std::move(details) };
    }
    static GatewayProcessStatus attachedExisting(std::optional<QString> details)
    {
        return { Case::attachedExisting, std::move(details) };
    }
    static GatewayProcessStatus failed(QString reason) { return { Case::failed, std::move(reason) }; }

    QString label() const;
    friend bool operator==(const GatewayProcessStatus &, const GatewayProcessStatus &) = default;
};

} // namespace vantrel
