#pragma once
// The logging facade every part of the system logs through.
//
// A logger is a cheap value named by a label: the subsystem, "::" and a category
// ("ai.vantrel::gateway"). Records go to one process-wide backend, installed once at start
// by the application; until then (and in tools and tests) a plain standard-error backend
// serves. The backend decides the level threshold at every call.

#include <QString>

#include <map>
#include <optional>
#include <memory>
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

    LogMetadataValue(QString text) : value(std::move(text)) {}
    LogMetadataValue(const char *text) : value(QString::fromUtf8(text)) {}
    LogMetadataValue(qint64 number) : value(QString::number(number)) {}
    LogMetadataValue(int number) : value(QString::number(number)) {}
    LogMetadataValue(double number) : value(QString::number(number)) {}
    LogMetadataValue(bool flag) : value(flag ? QStringLiteral("true") : QStringLiteral("false")) {}
    LogMetadataValue(LogMetadata dictionary) : value(std::make_shared<LogMetadata>(std::move(dictionary))) {}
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
    LogMetadata metadata;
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
} // namespace VantrelLogging

class Logger
{
public:
    explicit Logger(QString label) : m_label(std::move(label)) {}
    // A logger of the application's subsystem for one category.
    static Logger make(const QString &category);

    const QString &label() const { return m_label; }
    bool isEnabled(LogLevel level) const;
    void log(LogLevel level, const QString &message, const LogMetadata &metadata = {}) const;

    void trace(const QString &m, const LogMetadata &meta = {}) const { log(LogLevel::trace, m, meta); }
    void debug(const QString &m, const LogMetadata &meta = {}) const { log(LogLevel::debug, m, meta); }
    void info(const QString &m, const LogMetadata &meta = {}) const { log(LogLevel::info, m, meta); }
    void notice(const QString &m, const LogMetadata &meta = {}) const { log(LogLevel::notice, m, meta); }
    void warning(const QString &m, const LogMetadata &meta = {}) const { log(LogLevel::warning, m, meta); }
    void error(const QString &m, const LogMetadata &meta = {}) const { log(LogLevel::error, m, meta); }
    void critical(const QString &m, const LogMetadata &meta = {}) const { log(LogLevel::critical, m, meta); }

private:
    QString m_label;
};

} // namespace vantrel
