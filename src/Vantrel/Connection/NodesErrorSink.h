#pragma once
// The error text of the status menu's nodes section, as a mode change sets it. Until the
// nodes list is installed as the shared instance, the text goes nowhere.

#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

class NodesErrorSink
{
public:
    virtual ~NodesErrorSink() = default;
    virtual void setLastError(const std::optional<QString> &text) = 0;

    static NodesErrorSink &shared();
};

} // namespace vantrel
