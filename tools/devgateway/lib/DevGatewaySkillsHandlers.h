#pragma once
// The agent's skills: "skills.status" (a realistic report unless a test set its own),
// "skills.update" (turn a skill on or off, store its API key or an environment value) and
// "skills.install" (runs for skillsInstallDelayMs, then succeeds or fails with the installer's
// output). Updates and installs change the next report. Entries of the one handler table
// (DevGatewayHandlers.cpp). Values of keys and environment entries are never stored or echoed:
// a skill only records that its variable is now set.

#include "DevGatewayHandlers.h"

namespace vantrel::devgateway::skills {

DevGatewayReply skillsStatus(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply skillsUpdate(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply skillsInstall(DevGatewayState &state, const protocol::AnyCodable &params);

// The report the gateway starts with: ready, disabled and needing-setup skills (missing
// executables with several install options, missing environment and configuration), bundled,
// managed, workspace, extra and plugin sources, and the three default skills in the states
// the app's default-skills run handles (ready but off, installable, failing to install).
protocol::AnyCodable::Object defaultReport();

} // namespace vantrel::devgateway::skills
