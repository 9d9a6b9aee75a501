#pragma once
// Records every log line of the test process. The log backend is process-wide and installed
// once: when another backend came first, instance() is null and the test skips its log checks.

#include "VantrelKit/Logging/Logger.h"

#include <QMutex>
#include <QStringList>

#include <memory>
#include <vector>

namespace vantrel::test {

class LogRecorder final : public LogBackend
{
public:
    static LogRecorder *instance()
    {
        static LogRecorder *recorder = [] {
            auto candidate = std::make_shared<LogRecorder>();
            return VantrelLogging::installBackend(candidate) ? candidate.get() : nullptr;
        }();
        return recorder;
    }

    bool isEnabled(LogLevel) const override { return true; }
    void write(const LogRecord &record) override
    {
        QMutexLocker lock(&m_mutex);
        m_records.push_back(record);
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_records.clear();
    }

    // "level: message" of every record of the label, in order.
    QStringList lines(const QString &label) const
    {
        QMutexLocker lock(&m_mutex);
        QStringList result;
        for (const LogRecord &record : m_records) {
            if (record.label == label)
                result << logLevelName(record.level) + QStringLiteral(": ") + record.message;
        }
        return result;
    }

private:
    mutable QMutex m_mutex;
    std::vector<LogRecord> m_records;
};

} // namespace vantrel::test
