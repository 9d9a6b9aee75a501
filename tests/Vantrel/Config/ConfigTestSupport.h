#pragma once
// Helpers shared by the configuration tests: a log recorder and a guard for the file hooks.

#include "Vantrel/Config/VantrelConfigFile.h"
#include "VantrelKit/Logging/Logger.h"

#include <QMutex>
#include <QStringList>

#include <ostream>

#include <memory>
#include <vector>

namespace vantrel::test {

// Records every log line of the process. Installed once; when another test installed its
// own backend first, instance() is null and log checks are skipped.
class LogRecorder final : public LogBackend
{
public:
    static LogRecorder *instance();

    bool isEnabled(LogLevel) const override { return true; }
    void write(const LogRecord &record) override;

    void clear();
    // "level: message" of every record of the label, in order.
    QStringList lines(const QString &label = QStringLiteral("ai.vantrel::config")) const;

private:
    mutable QMutex m_mutex;
    std::vector<LogRecord> m_records;
};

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
