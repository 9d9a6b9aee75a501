#pragma once
// The logging facade every part of the system logs through.
//
// A logger is a cheap value named by a label: the subsystem, "::" and a category
// ("ai.vantrel::gateway"). Records go to one process-wide backend, installed once at start
// by the application; until then (and in tools and tests) a plain standard-error backend
// serves. The backend decides the level threshold at every call.

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <variant>
#include <vector>

namespace vantrel {

enum class LogLevel { trace, debug, info, notice, warning, error, critical };

QString logLevelName(LogLevel level);
std::optional<LogLevel> logLevelFromName(const QString &name); // exact, case-sensitive

// Structured metadata: a text, a dictionary or an array of metadata values.
struct LogMetadataValue;
using LogMetadata = std::map<QString, LogMetadataValue>;
struct LogMetadataValue
{
    std::variant<QString, std::shared_ptr<LogMetadata>, std::shared_ptr<std::vector<LogMetadataValue>>> value;

    LogMetadataValue(QString text)
        : value(std::move(text))
    {
    }
    LogMetadataValue(const char *text)
        : value(QString::fromUtf8(text))
    {
    }
    LogMetadataValue(qint64 number)
        : value(QString::number(number))
    {
    }
    LogMetadataValue(int number)
        : value(QString::number(number))
    {
    }
    LogMetadataValue(double number)
        : value(QString::number(number))
    {
    }
    LogMetadataValue(bool flag)
        : value(flag ? QStringLiteral("true") : QStringLiteral("false"))
    {
    }
    LogMetadataValue(LogMetadata dictionary)
        : value(std::make_shared<LogMetadata>(std::move(dictionary)))
    {
    }
    LogMetadataValue(std::vector<LogMetadataValue> array)
        : value(std::make_shared<std::vector<LogMetadataValue>>(std::move(array)))
    {
    }

    // Text of the value: texts as they are, dictionaries "{k=v,...}", arrays "[a,b]".
    QString text() const;
};

struct LogRecord
{
    QString label;
    LogLevel level = LogLevel::info;
    QString message;
    LogMetadata metadata; // the logger's own metadata merged with the call's (the call wins)
    const char *file = "";
    const char *function = "";
    int line = 0;
};

class LogBackend
{
public:
    virtual ~LogBackend() = default;
    virtual bool isEnabled(LogLevel level) const = 0;
    virtual void write(const LogRecord &record) = 0;
    // The threshold shared by every logger of the process.
    virtual LogLevel level() const { return LogLevel::info; }
    virtual void setLevel(LogLevel) { }
};

namespace VantrelLogging {
inline constexpr char labelSeparator[] = "::";
inline constexpr char subsystem[] = "ai.vantrel";

// Installs the process-wide backend. Only the first call installs; later calls are ignored
// and return false.
bool installBackend(std::shared_ptr<LogBackend> backend);
std::shared_ptr<LogBackend> backend();
// Splits a label at the first "::"; without one the subsystem is "ai.vantrel".
std::pair<QString, QString> splitLabel(const QString &label);
// The message followed by " [k=v k2=v2]" with keys sorted; the message alone without metadata.
QString render(const QString &message, const LogMetadata &metadata);
// Whether a metadata key names a secret (it ends in token, password, secret, ...): its value
// is replaced before any backend sees it.
bool isSecretKey(const QString &key);
} // namespace VantrelLogging

class Logger
{
public:
    explicit Logger(QString label)
        : m_label(std::move(label))
    {
    }
    // A logger of the application's subsystem for one category.
    static Logger make(const QString &category);

    const QString &label() const { return m_label; }
    bool isEnabled(LogLevel level) const;
    void log(LogLevel level, const QString &message, const LogMetadata &metadata = {},
        std::source_location where = std::source_location::current()) const;

    using Where = std::source_location;
    void trace(const QString &m, const LogMetadata &meta = {}, Where w = Where::current()) const
    {
        log(LogLevel::trace, m, meta, w);
    }
    void debug(const QString &m, const LogMetadata &meta = {}, Where w = Where::current()) const
    {
        log(LogLevel::debug, m, meta, w);
    }
    void info(const QString &m, const LogMetadata &meta = {}, Where w = Where::current()) const
    {
        log(LogLevel::info, m, meta, w);
    }
    void notice(const QString &m, const LogMetadata &meta = {}, Where w = Where::current()) const
    {
        log(LogLevel::notice, m, meta, w);
    }
    void warning(const QString &m, const LogMetadata &meta = {}, Where w = Where::current()) const
    {
        log(LogLevel::warning, m, meta, w);
    }
    void error(const QString &m, const LogMetadata &meta = {}, Where w = Where::current()) const
    {
        log(LogLevel::error, m, meta, w);
    }
    void critical(const QString &m, const LogMetadata &meta = {}, Where w = Where::current()) const
    {
        log(LogLevel::critical, m, meta, w);
    }

    // The logger's own metadata, added to every record it writes.
    const LogMetadata &metadata() const { return m_metadata; }
    void setMetadataValue(const QString &key, LogMetadataValue value)
    {
        m_metadata.insert_or_assign(key, std::move(value));
    }

    // The threshold is process-wide: setting it through any logger changes it for all.
    LogLevel level() const;
    void setLevel(LogLevel level) const;

private:
    QString m_label;
    LogMetadata m_metadata;
};

// A URL as logs may show it: without user info, query and fragment.
QString redactedUrl(const QString &url);

} // namespace vantrel
