#pragma once
// Puts the default skills in place once per user: after the control channel first connects,
// it reads the gateway's skills report and, for each default skill in order, enables it when
// it is ready but turned off, installs it through its first install option when it is not
// ready, or leaves it alone. The user default "vantrel.skills.defaultsInstalled" records that
// this was done (or tried); every run ends by setting it, whatever happened. Its only trace
// is the "DefaultSkills" log. Main thread only; two runs never overlap in one process.

#include "Vantrel/Skills/SkillsGateway.h"
#include "VantrelKit/Logging/Logger.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace vantrel {

class UserDefaults;

namespace DefaultSkillsInstaller {

inline constexpr char defaultsInstalledKey[] = "vantrel.skills.defaultsInstalled";
// The gateway is given this long for one install; the reply is awaited that long plus a margin.
inline constexpr int installTimeoutMs = 60000;

// "web-search", "apple-reminders", "apple-notes", handled in this order.
const QStringList &defaultSkillNames();

struct Environment
{
    SkillsGateway gateway;
    std::shared_ptr<UserDefaults> defaults;
    std::function<void(LogLevel, const QString &)> log;
    // The shared connection, the standard defaults and the "DefaultSkills" logger.
    static Environment live();
};

// Starts a run unless the flag is set or a run is already going; returns at once. True when
// a run was started.
bool installIfNeeded();
bool installIfNeeded(Environment environment);
// Whether a run is going in this process.
bool isRunning();
// One run, to its end (installIfNeeded starts this without waiting for it).
QCoro::Task<void> run(Environment environment);

} // namespace DefaultSkillsInstaller

} // namespace vantrel
