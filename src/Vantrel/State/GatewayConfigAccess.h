#pragma once
// How the application state reads, writes and watches the gateway's configuration file.

#include "VantrelProtocol/AnyCodable.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class GatewayConfigAccess
{
public:
    using Object = protocol::AnyCodable::Object;
    virtual ~GatewayConfigAccess() = default;

    // The file's object; empty when missing or unreadable.
    virtual Object load() = 0;
    // Writes the whole object; the error's text when the write failed.
    virtual std::optional<QString> save(const Object &root) = 0;
    // Starts watching the file; `onChange` runs on the main thread after a burst of edits.
    // Watching stops when the returned object is destroyed.
    virtual std::unique_ptr<QObject> watch(std::function<void()> onChange) = 0;

    // The real file (VantrelConfigFile and ConfigFileWatcher).
    static std::shared_ptr<GatewayConfigAccess> file();
};

} // namespace vantrel
