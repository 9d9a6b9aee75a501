#pragma once
// The id of a request frame: a new random (version 4) UUID in its upper-case text form.
//
// QUuid::createUuid() asks the system's generator for every id, which is a hardware
// random-seed instruction that a virtual machine makes slow and may have to retry; on a busy
// channel that cost more than the rest of the request's encoding. Here each thread seeds a
// generator once from the system's and writes the text straight into one string.
// Safe to call from any thread.

#include <QString>

namespace vantrel {

QString newGatewayRequestId();

} // namespace vantrel
