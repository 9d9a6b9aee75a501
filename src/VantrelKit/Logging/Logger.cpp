#include "Logger.h"

#include <QMutex>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <cstdio>

namespace vantrel {

namespace {

const char *const levelNames[] = { "trace", "debug", "info", "notice", "warning", "error", "critical" };

// Until the application installs its backend: standard error, info and above.
class StandardErrorBackend final : public LogBackend
{
public:
    bool isEnabled(LogLevel level) const override { return level >= m_level.load(); }
    LogLevel level() const override { return m_level.load(); }
    void setLevel(LogLevel level) override { m_level.store(level); }
    void write(const LogRecord &record) override
    {
        const QByteArray line = (QStringLiteral("[%1] %2: %3\n")
                                     .arg(logLevelName(record.level), record.label,
                                         VantrelLogging::render(record.message, record.metadata)))
                                    .toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }

private:
    std::atomic<LogLevel> m_level { LogLevel::info };
};

struct BackendSlot
{
    QMutex mutex;
    std::shared_ptr<LogBackend> installed;
    std::shared_ptr<LogBackend> fallback = std::make_shared<StandardErrorBackend>();
};

BackendSlot &slot()
{
    static BackendSlot s;
    return s;
}

} // namespace

QString logLevelName(LogLevel level)
{
    return QString::fromUtf8(levelNames[int(level)]);
}

std::optional<LogLevel> logLevelFromName(const QString &name)
{
    for (int i = 0; i < 7; ++i) {
        if (name == QLatin1String(levelNames[i]))
            return LogLevel(i);
    }
    return std::nullopt;
}

QString LogMetadataValue::text() const
{
    if (const auto *s = std::get_if<QString>(&value))
        return *s;
    QStringList parts;
    if (const auto *d = std::get_if<std::shared_ptr<LogMetadata>>(&value)) {
        for (const auto &[key, v] : **d)
            parts << key + QLatin1Char('=') + v.text();
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    const auto &array = *std::get<std::shared_ptr<std::vector<LogMetadataValue>>>(value);
    for (const auto &v : array)
        parts << v.text();
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

namespace VantrelLogging {

bool installBackend(std::shared_ptr<LogBackend> backend)
{
    QMutexLocker lock(&slot().mutex);
    if (slot().installed || !backend)
        return false;
    slot().installed = std::move(backend);
    return true;
}

std::shared_ptr<LogBackend> backend()
{
    QMutexLocker lock(&slot().mutex);
    return slot().installed ? slot().installed : slot().fallback;
}

std::pair<QString, QString> splitLabel(const QString &label)
{
    const qsizetype at = label.indexOf(QLatin1String(labelSeparator));
    if (at < 0)
        return { QString::fromUtf8(subsystem), label };
    return { label.left(at), label.mid(at + 2) };
}

QString render(const QString &message, const LogMetadata &metadata)
{
    if (metadata.empty())
        return message;
    QStringList parts;
    for (const auto &[key, value] : metadata) // std::map: ascending keys
        parts << key + QLatin1Char('=') + value.text();
    return message + QStringLiteral(" [") + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
}

bool isSecretKey(const QString &key)
{
    const QString k = key.toLower();
    for (const char *word : { "token", "password", "secret", "apikey", "api_key", "authorization", "cookie" }) {
        if (k.endsWith(QLatin1String(word)))
            return true;
    }
    return false;
}

} // namespace VantrelLogging

QString redactedUrl(const QString &text)
{
    const QUrl url(text.trimmed());
    if (!url.isValid())
        return QStringLiteral("<invalid url>");
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

Logger Logger::make(const QString &category)
{
    return Logger(
        QString::fromUtf8(VantrelLogging::subsystem) + QLatin1String(VantrelLogging::labelSeparator) + category);
}

bool Logger::isEnabled(LogLevel level) const
{
    return VantrelLogging::backend()->isEnabled(level);
}

LogLevel Logger::level() const
{
    return VantrelLogging::backend()->level();
}

void Logger::setLevel(LogLevel level) const
{
    VantrelLogging::backend()->setLevel(level);
}

void Logger::log(LogLevel level, const QString &message, const LogMetadata &metadata, std::source_location where) const
{
    const auto backend = VantrelLogging::backend();
    if (!backend->isEnabled(level))
        return;
    LogMetadata merged = m_metadata;
    for (const auto &[key, value] : metadata)
        merged.insert_or_assign(key, value);
    for (auto &[key, value] : merged) {
        if (VantrelLogging::isSecretKey(key))
            value = LogMetadataValue(QStringLiteral("<redacted>"));
    }
    backend->write(LogRecord {
        m_label, level, message, std::move(merged), where.file_name(), where.function_name(), int(where.line()) });
}

} // namespace vantrel
