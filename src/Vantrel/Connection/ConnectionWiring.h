#pragma once
// Joins the connection side to the parts of the app that reach the gateway through it: the
// local gateway's process manager (its health probe, the control channel it refreshes, and
// the repairs that ask for the local gateway), and the configuration store. The composition
// root installs it once at launch, before the connection mode is first applied, and drops the
// returned handle to undo it before the pieces it joins go away.

#include <memory>

namespace vantrel::ConnectionWiring {

[[nodiscard]] std::shared_ptr<void> installLive();

} // namespace vantrel::ConnectionWiring
