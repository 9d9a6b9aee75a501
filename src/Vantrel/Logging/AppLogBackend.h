#pragma once
// The application's log backend: every record goes to the unified-log handler and then to the
// file handler (a copy into the diagnostics log), at the level read from the user defaults at
// every decision.

#include "VantrelKit/Logging/Logger.h"

#include <memory>

namespace vantrel {

class DiagnosticsFileLog;
class UnifiedLogSink;
class UserDefaults;

// Renders a record (message and sorted metadata) and hands it to the unified log.
class VantrelOSLogHandler
{
public:
    explicit VantrelOSLogHandler(std::shared_ptr<UnifiedLogSink> sink)
        : m_sink(std::move(sink))
    {
    }
    void log(const LogRecord &record) const;

private:
    std::shared_ptr<UnifiedLogSink> m_sink;
};

// Copies a record into the diagnostics log while the file log switch is on.
class VantrelFileLogHandler
{
public:
    VantrelFileLogHandler(std::shared_ptr<UserDefaults> defaults, DiagnosticsFileLog *diagnostics)
        : m_defaults(std::move(defaults))
        , m_diagnostics(diagnostics)
    {
    }
    void log(const LogRecord &record) const;

    // The module a source file belongs to: the folder below "src/" in its path.
    static QString sourceModule(const char *file);

private:
    std::shared_ptr<UserDefaults> m_defaults;
    DiagnosticsFileLog *m_diagnostics;
};

class AppLogBackend final : public LogBackend
{
public:
    AppLogBackend(
        std::shared_ptr<UserDefaults> defaults, std::shared_ptr<UnifiedLogSink> sink, DiagnosticsFileLog *diagnostics);

    bool isEnabled(LogLevel level) const override;
    void write(const LogRecord &record) override;
    LogLevel level() const override;
    void setLevel(LogLevel level) override;

private:
    std::shared_ptr<UserDefaults> m_defaults;
    VantrelOSLogHandler m_osHandler;
    VantrelFileLogHandler m_fileHandler;
};

namespace VantrelLogging {
// Installs the application's backend once per process; later calls do nothing.
void bootstrapIfNeeded();
bool didBootstrap();
// A logger labelled subsystem + "::" + category, after the bootstrap.
Logger makeLogger(const QString &subsystem, const QString &category);
} // namespace VantrelLogging

} // namespace vantrel
