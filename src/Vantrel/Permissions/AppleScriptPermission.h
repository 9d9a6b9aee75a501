#pragma once
// The automation test. On this desktop automation means synthetic input, so the test asks the
// X display for its XTEST extension (on a Wayland session, the portal for remote keyboard input). The outcome of the
// latest test is remembered in the setting "vantrel.permissions.appleScriptGranted", which status reads report without
// testing: automation reads as not granted until an interactive request has run the test once.

#include <QCoro/QCoroTask>
#include <QString>

namespace vantrel {

class PermissionBackend;
class UserDefaults;

namespace AppleScriptPermission {

inline const QString grantedKey = QStringLiteral("vantrel.permissions.appleScriptGranted");

// Runs the test, stores its outcome and returns it.
QCoro::Task<bool> checkNow(PermissionBackend &test, UserDefaults &defaults);

// The remembered outcome (false when never tested).
bool remembered(const UserDefaults &defaults);

} // namespace AppleScriptPermission
} // namespace vantrel
