#pragma once
// Facts about the running process.

#include <QString>

namespace vantrel {

class UserDefaults;

namespace ProcessInfoSupport {

// The explicit switch VANTREL_RUNNING_TESTS (set by the test main), never a guess.
bool isRunningTests();
// A Nix-managed installation: VANTREL_NIX_MODE exactly "1", else the Boolean "vantrel.nixMode"
// in the standard defaults, else in the suite "com.zelcor.vantrel" when `suite` is given.
bool isNixMode(const UserDefaults &standard, const UserDefaults *appSuite = nullptr);
bool isNixMode();
// The current user's login name.
QString loginName();

} // namespace ProcessInfoSupport

// Whether voice wake and talk mode can run on this system (computed once): true when the
// speech recognizer's model is installed.
bool voiceWakeSupported();

} // namespace vantrel
