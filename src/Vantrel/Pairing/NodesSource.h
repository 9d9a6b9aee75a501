#pragma once
// What the status menu reads of the node list store.

#include "Vantrel/Pairing/NodeInfo.h"

#include <QCoroTask>

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

class NodesSource
{
public:
    virtual ~NodesSource() = default;
    virtual QList<NodeInfo> nodes() const = 0;
    virtual std::optional<QString> lastError() const = 0;
    virtual std::optional<QString> statusMessage() const = 0;
    virtual bool isLoading() const = 0;
    // One node.list request; never throws.
    virtual QCoro::Task<void> refresh() = 0;
    // Starts (or keeps) the periodic polling.
    virtual void start() = 0;
};

} // namespace vantrel
