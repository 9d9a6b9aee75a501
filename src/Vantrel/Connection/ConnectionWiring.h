#pragma once
// Joins the connection side to the parts of the app that reach the gateway through it: the
// local gateway's process manager (its health probe, the control channel it refreshes, and
// the repairs that ask for the local gateway), and the configuration store. The application
// calls installLive() once at launch, before the connection mode is first applied.

namespace vantrel::ConnectionWiring {

void installLive();

} // namespace vantrel::ConnectionWiring
