#include "SshdFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>

#include <functional>

#include <pwd.h>
#include <unistd.h>

namespace vantrel::test {

namespace {

const QString sshdProgram = QStringLiteral("/usr/sbin/sshd");

// The event loop until the predicate holds or the time is up (the benchmark shares this file,
// so it does not use the tests' helpers).
bool sshdWaitUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

bool keygen(const QString &file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral(".pub"));
    return QProcess::execute(QStringLiteral("/usr/bin/ssh-keygen"),
               { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                   QStringLiteral("-C"), QStringLiteral("vantrel-test"), QStringLiteral("-f"), file })
        == 0;
}

bool writeFile(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(content);
    file.close();
    return file.setPermissions(permissions);
}

} // namespace

bool writeScript(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).path());
    return writeFile(path, QByteArrayLiteral("#!/bin/sh\n") + body,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup);
}

QByteArray endsWithTest()
{
    static const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    return setpriv.isEmpty() ? QByteArray() : QFile::encodeName(setpriv) + " --pdeathsig=KILL -- ";
}

int freeLoopbackPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

std::unique_ptr<SshdServer> SshdServer::start(QString *whyNot)
{
    if (!QFileInfo(sshdProgram).isExecutable()) {
        *whyNot = QStringLiteral("sshd is not installed (Debian package openssh-server; scripts/install-deps.sh)");
        return nullptr;
    }
    std::unique_ptr<SshdServer> server(new SshdServer());
    if (!server->m_dir.isValid()) {
        *whyNot = QStringLiteral("no temporary folder");
        return nullptr;
    }
    const passwd *entry = ::getpwuid(::getuid());
    server->m_user = entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
    // Run as root, sshd wants its privilege-separation folder.
    if (::getuid() == 0 && !QFileInfo::exists(QStringLiteral("/run/sshd")))
        QDir().mkpath(QStringLiteral("/run/sshd"));
    if (!keygen(server->path(QStringLiteral("host_ed25519"))) || !keygen(server->clientKey())
        || !keygen(server->strangerKey())) {
        *whyNot = QStringLiteral("ssh-keygen failed");
        return nullptr;
    }
    QFile pub(server->clientKey() + QStringLiteral(".pub"));
    if (!pub.open(QIODevice::ReadOnly)
        || !writeFile(server->path(QStringLiteral("authorized_keys")), pub.readAll(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *whyNot = QStringLiteral("cannot write authorized_keys");
        return nullptr;
    }
    const QByteArray clientConfig = QByteArrayLiteral("Host *\n  UserKnownHostsFile ") + server->knownHosts().toUtf8()
        + QByteArrayLiteral("\n  GlobalKnownHostsFile /dev/null\n  IdentityAgent none\n  PasswordAuthentication no\n"
                            "  KbdInteractiveAuthentication no\n");
    writeFile(
        server->path(QStringLiteral("ssh_config")), clientConfig, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeScript(server->sshWrapper(),
        QByteArrayLiteral("exec /usr/bin/ssh -F '") + server->path(QStringLiteral("ssh_config")).toUtf8()
            + QByteArrayLiteral("' \"$@\"\n"));
    if (!server->launch(whyNot))
        return nullptr;
    return server;
}

bool SshdServer::launch(QString *whyNot)
{
    // A port can be taken between the probe and sshd's bind: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (m_port == 0 || attempt > 0)
            m_port = freeLoopbackPort();
        const QByteArray config = QByteArrayLiteral("Port ") + QByteArray::number(m_port)
            + QByteArrayLiteral("\nListenAddress 127.0.0.1\nHostKey ") + path(QStringLiteral("host_ed25519")).toUtf8()
            + QByteArrayLiteral("\nPidFile ") + path(QStringLiteral("sshd.pid")).toUtf8()
            + QByteArrayLiteral("\nAuthorizedKeysFile ") + path(QStringLiteral("authorized_keys")).toUtf8()
            + QByteArrayLiteral("\nUsePAM no\nStrictModes no\nPasswordAuthentication no\n"
                                "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                                "PermitRootLogin prohibit-password\nAllowTcpForwarding yes\nLogLevel INFO\n");
        writeFile(path(QStringLiteral("sshd_config")), config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_process = std::make_unique<QProcess>();
        m_log.clear();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(
            m_process.get(), &QProcess::readyRead, m_process.get(), [this] { m_log += m_process->readAll(); });
        m_process->start(sshdProgram,
            { QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), path(QStringLiteral("sshd_config")) });
        const bool listening = sshdWaitUntil(
            [this] { return m_log.contains("Server listening on") || m_process->state() == QProcess::NotRunning; },
            10000);
        if (listening && m_process->state() == QProcess::Running)
            return true;
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    *whyNot = QStringLiteral("sshd did not start: ") + QString::fromLocal8Bit(m_log);
    return false;
}

bool SshdServer::replaceHostKey()
{
    if (m_process) {
        m_process->terminate();
        m_process->waitForFinished(5000);
    }
    if (!keygen(path(QStringLiteral("host_ed25519"))))
        return false;
    QString whyNot;
    const int port = m_port;
    m_process.reset();
    // Same port, so the client's pinned key for "[127.0.0.1]:port" is now stale.
    m_port = port;
    return launch(&whyNot);
}

SshdServer::~SshdServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        m_process->waitForFinished(5000);
    }
}

QString SshdServer::target() const
{
    return m_user + QStringLiteral("@127.0.0.1:") + QString::number(m_port);
}

} // namespace vantrel::test
