#include "AppLogBackend.h"

#include "AppLogSettings.h"
#include "DiagnosticsFileLog.h"
#include "UnifiedLogSink.h"
#include "Vantrel/Platform/UserDefaults.h"

#include <mutex>

namespace vantrel {

void VantrelOSLogHandler::log(const LogRecord &record) const
{
    const auto [subsystem, category] = VantrelLogging::splitLabel(record.label);
    const QString text = VantrelLogging::render(record.message, record.metadata);
    if (m_sink)
        m_sink->emitRecord(record.level, subsystem, category, text);
}

QString VantrelFileLogHandler::sourceModule(const char *file)
{
    const QString path = QString::fromUtf8(file ? file : "");
    const qsizetype at = path.lastIndexOf(QStringLiteral("/src/"));
    if (at < 0)
        return {};
    const QString rest = path.mid(at + 5);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : rest.left(slash);
}

void VantrelFileLogHandler::log(const LogRecord &record) const
{
    if (!m_diagnostics || !m_defaults || !AppLogSettings::fileLogEnabled(*m_defaults))
        return;
    const auto [subsystem, category] = VantrelLogging::splitLabel(record.label);
    DiagnosticsFileLog::Fields fields {
        { QStringLiteral("subsystem"), subsystem },
        { QStringLiteral("category"), category },
        { QStringLiteral("level"), logLevelName(record.level) },
        { QStringLiteral("source"), sourceModule(record.file) },
        { QStringLiteral("file"), QString::fromUtf8(record.file ? record.file : "") },
        { QStringLiteral("function"), QString::fromUtf8(record.function ? record.function : "") },
        { QStringLiteral("line"), QString::number(record.line) },
    };
    for (const auto &[key, value] : record.metadata)
        fields.insert_or_assign(QStringLiteral("meta.") + key, value.text());
    m_diagnostics->log(category, record.message, fields);
}

AppLogBackend::AppLogBackend(
    std::shared_ptr<UserDefaults> defaults, std::shared_ptr<UnifiedLogSink> sink, DiagnosticsFileLog *diagnostics)
    : m_defaults(defaults)
    , m_osHandler(std::move(sink))
    , m_fileHandler(defaults, diagnostics)
{
}

bool AppLogBackend::isEnabled(LogLevel level) const
{
    return level >= this->level();
}

void AppLogBackend::write(const LogRecord &record)
{
    // Both handlers share the one threshold, so a record that reached here goes to both.
    m_osHandler.log(record);
    m_fileHandler.log(record);
}

LogLevel AppLogBackend::level() const
{
    return AppLogSettings::logLevel(*m_defaults);
}

void AppLogBackend::setLevel(LogLevel level)
{
    AppLogSettings::setLogLevel(*m_defaults, level);
}

namespace VantrelLogging {

namespace {
std::once_flag bootstrapOnce;
bool bootstrapped = false;
} // namespace

void bootstrapIfNeeded()
{
    std::call_once(bootstrapOnce, [] {
        auto backend = std::make_shared<AppLogBackend>(
            UserDefaults::standard(), UnifiedLogSink::makeDefault(), &DiagnosticsFileLog::shared());
        bootstrapped = installBackend(std::move(backend));
    });
}

bool didBootstrap()
{
    bootstrapIfNeeded();
    return bootstrapped;
}

Logger makeLogger(const QString &subsystem, const QString &category)
{
    bootstrapIfNeeded();
    return Logger(subsystem + QLatin1String(labelSeparator) + category);
}

} // namespace VantrelLogging
} // namespace vantrel
