#pragma once
// Where the control channel routes job and tool activity: the work activity store that picks
// the status icon. Until that store is installed as the shared instance, activity is dropped.

#include "VantrelProtocol/AnyCodable.h"

#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

class WorkActivitySink
{
public:
    virtual ~WorkActivitySink() = default;
    virtual void handleJob(const QString &sessionKey, const QString &state) = 0;
    virtual void handleTool(const QString &sessionKey, const QString &phase, const std::optional<QString> &name,
        const std::optional<QString> &meta, const std::optional<protocol::AnyCodable::Object> &args)
        = 0;

    static WorkActivitySink &shared();
};

} // namespace vantrel
