#pragma once
// The app's current connection mode and pause switch, as the connection layer reads them.
// The app's state store is the one source; the composition root installs it.

#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

class ConnectionModeSource
{
public:
    virtual ~ConnectionModeSource() = default;
    virtual ConnectionMode connectionMode() const = 0;
    virtual bool isPaused() const = 0;

    static ConnectionModeSource &shared() { return SharedInstance<ConnectionModeSource>::get(); }
};

} // namespace vantrel
