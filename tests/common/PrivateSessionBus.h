#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace vantrel::test {

// A private session bus (dbus-daemon) for a test's lifetime. `address` stays empty when the
// daemon is missing or does not start, and the test skips.
class PrivateSessionBus
{
public:
    PrivateSessionBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_process.start(
            daemon, { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address") });
        if (!m_process.waitForReadyRead(5000))
            return;
        address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    QString address;

private:
    QProcess m_process;
};

} // namespace vantrel::test
