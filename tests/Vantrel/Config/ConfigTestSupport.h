#pragma once
// Helpers shared by the configuration tests: the log recorder and a guard for the file hooks.

#include "Vantrel/Config/VantrelConfigFile.h"
#include "VantrelKit/Logging/Logger.h"

#include "LogRecorder.h"

#include <QMutex>
#include <QStringList>

#include <ostream>

#include <memory>
#include <vector>

namespace vantrel::test {

// Sets the configuration file hooks for one test and restores the previous ones.
class ConfigHooksGuard
{
public:
    explicit ConfigHooksGuard(ConfigFileHooks hooks);
    ~ConfigHooksGuard();

private:
    ConfigFileHooks m_previous;
};

// A fixed clock and version, so written files are byte-for-byte predictable.
ConfigFileHooks fixedHooks();
QByteArray readAll(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);
unsigned fileMode(const QString &path);

} // namespace vantrel::test

namespace vantrel::protocol {
// Readable values in test failure messages.
void PrintTo(const AnyCodable &value, std::ostream *out);
} // namespace vantrel::protocol
