#pragma once
// A real OpenSSH server on 127.0.0.1 at a free port, run by the test: host key, authorized
// client key, configuration and pid file in a temporary folder. The client side is a small
// wrapper that runs the real /usr/bin/ssh with its own configuration (known-hosts file in the
// same folder, no global one, no agent), so no test reads or writes a real ~/.ssh.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace vantrel::test {

class SshdServer
{
public:
    // The server, or nothing with the reason in `whyNot` (no sshd installed, no start).
    static std::unique_ptr<SshdServer> start(QString *whyNot);
    ~SshdServer();

    int port() const { return m_port; }
    QString user() const { return m_user; }
    // "user@127.0.0.1:port"
    QString target() const;
    QString clientKey() const { return path(QStringLiteral("client_ed25519")); }
    // A key the server does not know.
    QString strangerKey() const { return path(QStringLiteral("stranger_ed25519")); }
    // The ssh program the code under test runs.
    QString sshWrapper() const { return path(QStringLiteral("ssh")); }
    QString knownHosts() const { return path(QStringLiteral("known_hosts")); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A new host key and a restart on the same port: known hosts now hold a stale key.
    bool replaceHostKey();
    bool isRunning() const { return m_process && m_process->state() == QProcess::Running; }

private:
    SshdServer() = default;
    bool launch(QString *whyNot);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_log;
    int m_port = 0;
    QString m_user;
};

// Writes an executable /bin/sh script.
bool writeScript(const QString &path, const QByteArray &body);
// Goes between "exec" and the program of a stand-in script that may outlive what the test
// expects of it: the program then ends with the test's process (a parent-death signal, set by
// setpriv), whatever the test left running. Empty where setpriv is missing.
QByteArray endsWithTest();
// A TCP port that was free a moment ago on 127.0.0.1.
int freeLoopbackPort();

} // namespace vantrel::test
