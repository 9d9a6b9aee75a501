#pragma once
// Shared bits of the dns_sd.h backends.

#include "VantrelKit/Discovery/DnsBrowserState.h"

#include <QString>

namespace vantrel::DnsSdSupport {

// A readable description of a dns_sd error code.
QString errorDescription(int errorCode);
// The failed browser state of a dns_sd error code.
DnsBrowserState failedState(int errorCode);
// Silences the compatibility layer's start-up warning; call before the first dns_sd call.
void prepare();

} // namespace vantrel::DnsSdSupport
