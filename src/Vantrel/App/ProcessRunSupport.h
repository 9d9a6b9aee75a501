#pragma once
// Running a configured child process and reading its output to the end.

#include <QCoro/QCoroTask>
#include <QProcess>

#include <stdexcept>

namespace vantrel {

class ProcessStartError : public std::runtime_error
{
public:
    explicit ProcessStartError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

namespace ProcessRunSupport {

// Starts the process (program and arguments set by the caller), reads its standard output
// until it exits and answers the bytes read (at most `maxBytes`; empty when reading failed).
// Throws ProcessStartError when the process cannot be started. A process still running after
// `timeoutMs` is killed and what it wrote so far is answered.
QCoro::Task<QByteArray> runAndReadToEnd(QProcess &process, int timeoutMs = 60'000, qint64 maxBytes = 16 * 1024 * 1024);

} // namespace ProcessRunSupport
} // namespace vantrel
