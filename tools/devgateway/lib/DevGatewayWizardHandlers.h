#pragma once
// The gateway's setup wizard, scripted: "wizard.start" opens a run (or answers done at once when
// the configuration already holds a "wizard" object), "wizard.next" records the answer to the
// step it waits for and sends the next one, "wizard.cancel" ends a run as "cancelled". The
// script has every kind of step: a note, a choice with hints and a null value, a sensitive text,
// a plain text, a multiple choice, a confirmation, an action and a progress step. A finished run
// writes a top-level "wizard" object into the configuration (and the configuration file when
// one is set), so the next start is skipped. Entries of the one handler table
// (DevGatewayHandlers.cpp).

#include "DevGatewayHandlers.h"

namespace vantrel::devgateway::wizard {

DevGatewayReply wizardStart(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply wizardNext(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply wizardCancel(DevGatewayState &state, const protocol::AnyCodable &params);

// The scripted steps, in order.
const protocol::AnyCodable::Array &wizardScript();

} // namespace vantrel::devgateway::wizard
