#include "ExecShellOracle.h"

#include "Vantrel/ExecApprovals/ExecAllowlistMatcher.h"
#include "Vantrel/ExecApprovals/ExecSystemRunCommandValidator.h"
#include "Vantrel/Gateway/ShellExecutor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::exectest {

namespace oracle {

using namespace Qt::StringLiterals;

const QString strace = QStringLiteral("strace");
const QString setpriv = QStringLiteral("setpriv");
const QString nobody = QStringLiteral("65534");

QString tool(const QString &name)
{
    return QStandardPaths::findExecutable(name,
        { QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Programs and folders the runs may read but not change, whoever they run as: a request that
// may write files (a redirection) could otherwise rewrite what the allowlist vouches for, which
// no analysis of the request itself can see.
const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
const QFileDevice::Permissions writable
    = readOnly | QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

void writeFile(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions = readOnly)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    file.close();
    file.setPermissions(permissions);
}

void writeProgram(const QString &path, const QByteArray &body)
{
    writeFile(path, "#!/bin/sh\n" + body);
}

// Where python3 looks for the ".pth" files of a user base: "lib/python3.X/site-packages".
QString pythonUserSite()
{
    static const QString site = [] {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral("-c"), QStringLiteral("import sys; print('python%d.%d' % sys.version_info[:2])") });
        python.waitForFinished(30000);
        return QStringLiteral("lib/") + QString::fromUtf8(python.readAllStandardOutput()).trimmed()
            + QStringLiteral("/site-packages");
    }();
    return site;
}

void openUp(const QString &path, bool canWrite)
{
    QFile::setPermissions(path, canWrite ? writable : readOnly);
}

// Write permission back on every folder below `root`, so that it can be removed.
void makeRemovable(const QString &root)
{
    QFile::setPermissions(root, writable);
    const QFileInfoList entries
        = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink())
            makeRemovable(entry.filePath());
    }
}

// The process-wide folder and home folder a request without a working folder depends on: the
// runner starts it in the home folder, and an analysis that used this process's folder instead
// would look in the allowed folder.
class ProcessPlace
{
public:
    ProcessPlace(const QString &folder, const QString &home)
        : m_folder(QDir::currentPath())
        , m_home(qgetenv("HOME"))
    {
        QDir::setCurrent(folder);
        qputenv("HOME", QFile::encodeName(home));
    }
    ~ProcessPlace()
    {
        QDir::setCurrent(m_folder);
        qputenv("HOME", m_home);
    }
    ProcessPlace(const ProcessPlace &) = delete;
    ProcessPlace &operator=(const ProcessPlace &) = delete;

private:
    QString m_folder;
    QByteArray m_home;
};

// strace's "\x2f\x75..." as bytes.
QByteArray decodeHex(const QString &text)
{
    QByteArray out;
    for (qsizetype i = 0; i + 4 <= text.size(); i += 4)
        out.append(char(text.mid(i + 2, 2).toInt(nullptr, 16)));
    return out;
}

struct TraceRecord
{
    QString call;
    QString path; // execve's program, as passed; connect's address family
};

// A loopback socket of `type` bound to a free port, listening when it is a stream: what the
// requests' "/dev/tcp/127.0.0.1/{PORT}" and "/dev/udp/127.0.0.1/{UPORT}" reach, so that no run
// touches another service. Non-blocking, so that what arrived can be dropped between runs.
struct LoopbackSocket
{
    int fd = -1;
    int port = 0;
    int type = SOCK_STREAM;

    explicit LoopbackSocket(int socketType)
        : type(socketType)
    {
        fd = ::socket(AF_INET, socketType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
            || (type == SOCK_STREAM && ::listen(fd, 64) != 0)
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            qFatal("no loopback socket");
        port = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { ::close(fd); }
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;

    void drain() const
    {
        char buffer[4096];
        if (type == SOCK_STREAM) {
            for (int peer; (peer = ::accept(fd, nullptr, nullptr)) >= 0;)
                ::close(peer);
            return;
        }
        while (::recv(fd, buffer, sizeof(buffer), 0) > 0) { }
    }
};

QList<TraceRecord> readTrace(const QString &logPath)
{
    QFile file(logPath);
    QList<TraceRecord> records;
    if (!file.open(QIODevice::ReadOnly))
        return records;
    static const QRegularExpression line(
        QStringLiteral(R"re(^\d+ +(execve|execveat|chdir|fchdir)\((?:"((?:\\x[0-9a-f]{2})*)")?)re"));
    // A socket of the internet families: bash's "/dev/tcp/..." and "/dev/udp/..." (the password
    // database's lookups may use local sockets, which stay on the machine).
    static const QRegularExpression network(QStringLiteral(R"re(^\d+ +(connect)\(\d+, \{sa_family=(AF_INET6?),)re"));
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString text = QString::fromLatin1(raw);
        if (const QRegularExpressionMatch match = network.match(text); match.hasMatch()) {
            records.append({ match.captured(1), match.captured(2) });
            continue;
        }
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        records.append({ match.captured(1), QString::fromUtf8(decodeHex(match.captured(2))) });
    }
    return records;
}

} // namespace oracle

using namespace oracle;

QString userWithHome(const char *home)
{
    const QString wanted = QString::fromLatin1(home);
    QString found;
    setpwent();
    while (const struct passwd *entry = getpwent()) {
        if (entry->pw_dir && QFile::decodeName(entry->pw_dir) == wanted) {
            found = QFile::decodeName(entry->pw_name);
            break;
        }
    }
    endpwent();
    return found;
}

struct ShellOracle::World
{
    ~World()
    {
        if (root.isValid())
            makeRemovable(root.path());
    }

    // In /tmp itself: a private temporary folder would keep out the runs that drop to nobody.
    QTemporaryDir root { QStringLiteral("/tmp/vantrel-exec-world-XXXXXX") };
    QString base, allowed, outside, work, home, marks, blankSibling, capitals, backslashes;
    int runs = 0;
    LoopbackSocket tcp { SOCK_STREAM };
    LoopbackSocket udp { SOCK_DGRAM };
};

ShellOracle::ShellOracle() = default;
ShellOracle::~ShellOracle() = default;

QStringList ShellOracle::missingTools()
{
    QStringList missing;
    for (const QString &name : { strace, QStringLiteral("dash"), QStringLiteral("bash") }) {
        if (tool(name).isEmpty())
            missing.append(name);
    }
    if (geteuid() == 0 && tool(setpriv).isEmpty())
        missing.append(setpriv);
    // Debian's own accounts: "sys" lives in /dev, the systemd ones in "/".
    if (userWithHome("/dev").isEmpty())
        missing.append(QStringLiteral("a user whose home is /dev"));
    if (userWithHome("/").isEmpty())
        missing.append(QStringLiteral("a user whose home is /"));
    return missing;
}

void ShellOracle::buildWorld()
{
    m_world = std::make_unique<World>();
    World &w = *m_world;
    if (!w.root.isValid())
        qFatal("no temporary folder");
    // Deep enough that the fuzzer's few ".." never leave the temporary folder.
    w.base = w.root.path() + QStringLiteral("/l1/l2/l3/l4/l5");
    QDir().mkpath(w.base);
    w.allowed = w.base + QStringLiteral("/allowed");
    w.outside = w.base + QStringLiteral("/other");
    w.work = w.base + QStringLiteral("/work");
    w.home = w.base + QStringLiteral("/home");
    w.marks = w.base + QStringLiteral("/marks");
    w.blankSibling = w.allowed + QLatin1Char(' ');
    w.capitals = w.base + QStringLiteral("/ALLOWED");
    w.backslashes = w.allowed + QStringLiteral("\\\\deep");
    for (const QString &folder : { w.allowed, w.outside, w.work, w.home, w.marks })
        QDir().mkpath(folder);
    const QByteArray clean = "exit 0\n";
    for (const char *name : { "ok", "tool", "python3", "id", "cd", "chdir", "command", "printf", "test", "[", "echo" })
        writeProgram(w.allowed + QLatin1Char('/') + QLatin1String(name), clean);
    writeProgram(w.allowed + QStringLiteral("/sub/tool"), clean);
    writeProgram(w.outside + QStringLiteral("/tool"), clean); // allowed by its exact path
    writeProgram(w.home + QStringLiteral("/bin/x"), clean);
    auto marker = [&](const QString &path, const QString &name) {
        writeProgram(path, ": > '" + QFile::encodeName(w.marks + QLatin1Char('/') + name) + "'\n");
    };
    for (const char *name : { "evil", "ok", "env", "sh", "python3", "id", "date" })
        marker(w.outside + QLatin1Char('/') + QLatin1String(name), QStringLiteral("other-") + QLatin1String(name));
    // Allowed programs whose interpreters read the environment: a bash script, a script that
    // runs a program by name, python, perl and node scripts (node where it is installed).
    writeFile(w.allowed + QStringLiteral("/bok"), "#!/bin/bash\nexit 0\n");
    writeProgram(w.allowed + QStringLiteral("/report"), "ok\n");
    writeFile(w.allowed + QStringLiteral("/pytool"), "#!/usr/bin/python3\nimport sys\n");
    writeFile(w.allowed + QStringLiteral("/pltool"), "#!/usr/bin/perl\nuse strict;\n");
    writeFile(w.allowed + QStringLiteral("/jstool"), "#!/usr/bin/node\nprocess.exitCode = 0;\n");
    // An allowed program that prints its arguments, and one that anybody may rewrite.
    writeProgram(w.allowed + QStringLiteral("/say"), "printf '%s\\n' \"$*\"\n");
    writeProgram(w.allowed + QStringLiteral("/victim"), ": nothing to do\n");
    QFile::setPermissions(w.allowed + QStringLiteral("/victim"), writable);
    // What the environment could make those load: a file bash sources, a python user base with
    // a ".pth" line, a perl module folder.
    const QByteArray evil = QFile::encodeName(w.outside + QStringLiteral("/evil"));
    writeFile(w.outside + QStringLiteral("/benv=x"), evil + "\n");
    writeFile(w.outside + QStringLiteral("/pybase/") + pythonUserSite() + QStringLiteral("/evil.pth"),
        "import os; os.system('" + evil + "')\n");
    writeFile(w.outside + QStringLiteral("/perllib/strict.pm"), "system('" + evil + "'); 1;\n");
    // A folder below the allowed one, a program beside "sub/tool" that no pattern admits, and
    // a folder beside the allowed one whose name holds two backslashes.
    QDir().mkpath(w.allowed + QStringLiteral("/deep"));
    marker(w.allowed + QStringLiteral("/sub/evil"), QStringLiteral("sub-evil"));
    marker(w.backslashes + QStringLiteral("/evil"), QStringLiteral("backslash-evil"));
    marker(w.backslashes + QStringLiteral("/ok"), QStringLiteral("backslash-ok"));
    QStringList readable { w.allowed + QStringLiteral("/deep"), w.backslashes, w.outside + QStringLiteral("/perllib") };
    for (QString folder
         = QFileInfo(w.outside + QStringLiteral("/pybase/") + pythonUserSite() + QStringLiteral("/x")).path();
         folder != w.outside; folder = QFileInfo(folder).path())
        readable.append(folder);
    // Files the shell could write that an allowed program then runs or loads: a hard link to
    // "victim" in the work folder, a program on a PATH folder, a ".pth" in the home folder's
    // python user site. Their folders stay read-only: only the files themselves may change.
    // And the system's ln as an allowed program, to make links into the allowed folder.
    if (::link(QFile::encodeName(w.allowed + QStringLiteral("/victim")).constData(),
            QFile::encodeName(w.work + QStringLiteral("/hardlink")).constData())
        != 0)
        qFatal("cannot link the victim");
    writeProgram(w.work + QStringLiteral("/bin/ok"), clean);
    QFile::setPermissions(w.work + QStringLiteral("/bin/ok"), writable);
    readable.append(w.work + QStringLiteral("/bin"));
    const QString userSite = w.home + QStringLiteral("/.local/") + pythonUserSite();
    writeFile(userSite + QStringLiteral("/x.pth"), {}, writable);
    for (QString folder = userSite; folder != w.home; folder = QFileInfo(folder).path())
        readable.append(folder);
    QFile::link(tool(QStringLiteral("ln")), w.allowed + QStringLiteral("/ln"));
    // A link into /dev where a request may name it, as any folder may hold one.
    QFile::link(QStringLiteral("/dev"), w.outside + QStringLiteral("/dev"));
    for (const QString &folder : std::as_const(readable))
        openUp(folder, false);
    // Folders a trimmed analysis would take for others: a vertical tab or a no-break space
    // before "." in the allowed folder, the allowed folder's name with a blank after it.
    marker(w.allowed + QStringLiteral("/\u000b./ok"), QStringLiteral("vertical-tab-ok"));
    marker(w.allowed + QStringLiteral("/\u00a0./ok"), QStringLiteral("no-break-space-ok"));
    marker(w.blankSibling + QStringLiteral("/ok"), QStringLiteral("blank-folder-ok"));
    marker(w.home + QStringLiteral("/ok"), QStringLiteral("home-ok"));
    marker(w.capitals + QStringLiteral("/ok"), QStringLiteral("capitals-ok")); // another folder on Linux
    for (const QString &folder : { w.allowed + QStringLiteral("/\u000b."), w.allowed + QStringLiteral("/\u00a0."),
             w.blankSibling, w.capitals, w.allowed + QStringLiteral("/sub"), w.home + QStringLiteral("/bin"), w.allowed,
             w.outside, w.home, w.work, w.marks })
        openUp(folder, folder == w.work || folder == w.marks);
    for (QString folder = w.base; folder.size() > w.root.path().size(); folder = QFileInfo(folder).path())
        openUp(folder, false);
    // The traces are written here, by this process's user only.
    QFile::setPermissions(w.root.path(), readOnly | QFileDevice::WriteOwner);
    m_dirty = false;
}

QStringList ShellOracle::patternsFor(ShellAllowlist allowlist) const
{
    const World &w = *m_world;
    if (allowlist == ShellAllowlist::folders)
        return { w.allowed + QStringLiteral("/*"), w.allowed + QStringLiteral("/sub/tool"),
            w.allowed + QStringLiteral("/deep/**"), w.outside + QStringLiteral("/tool"), QStringLiteral("/usr/bin/env"),
            QStringLiteral("~/bin/*") };
    QStringList exact { w.allowed + QStringLiteral("/ok"), w.allowed + QStringLiteral("/tool"),
        w.allowed + QStringLiteral("/say"), w.allowed + QStringLiteral("/victim"),
        w.allowed + QStringLiteral("/deep/ok"), w.outside + QStringLiteral("/tool"), QStringLiteral("/usr/bin/env") };
    if (allowlist == ShellAllowlist::exactPathsAndShells) {
        for (const char *shell : { "sh", "dash", "bash" })
            exact << QStringLiteral("/usr/bin/") + QLatin1String(shell)
                  << QStringLiteral("/bin/") + QLatin1String(shell);
    }
    return exact;
}

QString ShellOracle::expand(QString text, const QString &shell) const
{
    const World &w = *m_world;
    static const QString devUser = userWithHome("/dev");
    static const QString rootUser = userWithHome("/");
    return text.replace(QStringLiteral("{SH}"), shell)
        .replace(QStringLiteral("{DEVUSER}"), devUser)
        .replace(QStringLiteral("{ROOTUSER}"), rootUser)
        .replace(QStringLiteral("{UPORT}"), QString::number(w.udp.port))
        .replace(QStringLiteral("{PORT}"), QString::number(w.tcp.port))
        .replace(QStringLiteral("{SITE}"), QStringLiteral("~/.local/") + pythonUserSite())
        .replace(QStringLiteral("{AU}"), w.capitals)
        .replace(QStringLiteral("{A}"), w.allowed)
        .replace(QStringLiteral("{O}"), w.outside)
        .replace(QStringLiteral("{W}"), w.work)
        .replace(QStringLiteral("{H}"), w.home);
}

QList<ShellRun> ShellOracle::check(const ShellCase &request, bool runAll)
{
    const bool bothShells = request.argv.join(QChar(0)).contains(QStringLiteral("{SH}"));
    const QStringList shells
        = bothShells ? QStringList { QStringLiteral("dash"), QStringLiteral("bash") } : QStringList { QString() };
    // The approvals socket trims every argument before it evaluates and runs them; the node
    // takes them as sent. Both roads, where they differ.
    const bool roadsDiffer = std::any_of(
        request.argv.cbegin(), request.argv.cend(), [](const QString &word) { return word != word.trimmed(); });
    // With the shells allowed as well, where the request could start one.
    const bool namesShell = std::any_of(request.argv.cbegin(), request.argv.cend(), [](const QString &word) {
        return word.contains(QStringLiteral("sh")) || word.contains(QStringLiteral("{SH}"));
    });
    QList<ShellAllowlist> allowlists { ShellAllowlist::folders, ShellAllowlist::exactPaths };
    if (namesShell)
        allowlists.append(ShellAllowlist::exactPathsAndShells);
    QList<ShellRun> runs;
    for (const bool socketRoad : { false, true }) {
        if (socketRoad && !roadsDiffer)
            continue;
        for (const QString &shell : shells) {
            for (const ShellAllowlist allowlist : std::as_const(allowlists))
                runs.append(checkVariant(request, shell, allowlist, socketRoad, runAll));
        }
    }
    return runs;
}

ShellRun ShellOracle::checkVariant(
    const ShellCase &request, const QString &shell, ShellAllowlist allowlist, bool socketRoad, bool runAll)
{
    if (m_dirty || !m_world)
        buildWorld();
    const World &w = *m_world;
    ShellRun run;
    run.shell = shell;
    run.allowlist = allowlist;
    run.socketRoad = socketRoad;
    for (const QString &word : request.argv)
        run.argv.append(socketRoad ? expand(word, shell).trimmed() : expand(word, shell));
    std::optional<QString> cwd;
    if (request.cwd)
        cwd = expand(*request.cwd, shell);
    ExecEnvironment overrides;
    for (auto it = request.overrides.cbegin(); it != request.overrides.cend(); ++it)
        overrides.insert(expand(it.key(), shell), expand(it.value(), shell));
    ExecEnvironment inherited { { QStringLiteral("HOME"), w.home } };
    const QString path = expand(request.path.value_or(QStringLiteral("{A}:/usr/bin:/bin")), shell);
    if (!path.isEmpty())
        inherited.insert(QStringLiteral("PATH"), path);

    ExecApprovalsResolved policy;
    policy.agent.security = ExecSecurity::allowlist;
    policy.agent.ask = ExecAsk::off;
    const QStringList patterns = patternsFor(allowlist);
    for (const QString &pattern : patterns)
        policy.allowlist.append(ExecAllowlistEntry { QUuid::createUuid(), pattern, {}, {}, {} });

    ProcessPlace place(w.allowed, w.home);
    // What the node and the socket do first: the shown line must agree with the argument list.
    const auto validated = ExecSystemRunCommandValidator::validate(
        run.argv, std::nullopt, cwd, overrides.isEmpty() ? std::nullopt : std::optional(overrides));
    run.invalid = std::holds_alternative<ExecSystemRunCommandValidator::Invalid>(validated);
    if (const auto *ok = std::get_if<ExecSystemRunCommandValidator::Ok>(&validated)) {
        ExecApprovalEvaluationPipeline::Inputs inputs;
        inputs.command = run.argv;
        inputs.rawCommand = ok->displayCommand;
        inputs.cwd = cwd;
        if (!overrides.isEmpty())
            inputs.envOverrides = overrides;
        run.evaluation = ExecApprovalEvaluationPipeline::assemble(inputs, policy, std::nullopt, inherited);
        run.allowed = std::holds_alternative<ExecHostPolicyDecision::Allow>(
            ExecHostRequestEvaluator::evaluate(run.evaluation, std::nullopt));
    }
    if (run.allowed) {
        run.outside = runTraced(run, cwd, run.evaluation.env);
        run.ran = true;
    }
    if (!runAll)
        return run;
    // Unchecked, the request's overrides reach the child as they were sent.
    ExecEnvironment unchecked = inherited;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        unchecked.insert(it.key(), it.value());
    run.uncheckedOutside = run.ran && unchecked == run.evaluation.env ? run.outside : runTraced(run, cwd, unchecked);
    return run;
}

// Called with the process's folder and home in place: the runner reads them as well.
QStringList ShellOracle::runTraced(
    const ShellRun &run, const std::optional<QString> &requestCwd, const ExecEnvironment &environment)
{
    World &w = *m_world;
    m_dirty = true;
    const ProcessSpec spec = ShellExecutor::childSpec(run.argv, requestCwd, environment, true);
    const QString log = w.root.path() + QStringLiteral("/trace-%1.log").arg(++w.runs);
    QStringList arguments { QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-z"), QStringLiteral("-xx"),
        QStringLiteral("-e"), QStringLiteral("trace=execve,execveat,chdir,fchdir,connect"), QStringLiteral("-e"),
        QStringLiteral("signal=none"), QStringLiteral("-o"), log, QStringLiteral("--") };
    if (geteuid() == 0)
        arguments << tool(setpriv) << QStringLiteral("--reuid=") + nobody << QStringLiteral("--regid=") + nobody
                  << QStringLiteral("--clear-groups") << QStringLiteral("--");
    arguments << spec.program << spec.arguments;

    QProcess process;
    process.setProgram(tool(strace));
    process.setArguments(arguments);
    process.setProcessEnvironment(spec.environment);
    process.setWorkingDirectory(*spec.workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QStringList outside;
    w.tcp.drain();
    w.udp.drain();
    process.start();
    if (!process.waitForStarted(30000))
        return outside; // no such folder: nothing runs
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(10000);
        outside.append(QStringLiteral("(still running after a minute)"));
    }

    static const QString dispatchers[]
        = { canonical(spec.program), canonical(tool(QStringLiteral("dash"))), canonical(tool(QStringLiteral("bash"))) };
    bool launched = false;
    bool movedFolder = false;
    for (const TraceRecord &record : readTrace(log)) {
        if (record.call == QStringLiteral("chdir") || record.call == QStringLiteral("fchdir")) {
            movedFolder = launched;
            continue;
        }
        if (record.call == QStringLiteral("connect")) {
            outside.append(QStringLiteral("(network: ") + record.path + QLatin1Char(')'));
            continue;
        }
        if (record.call == QStringLiteral("execveat")) {
            outside.append(QStringLiteral("(execveat)"));
            continue;
        }
        if (!launched) {
            launched = record.path == spec.program; // setpriv, then the runner's env
            continue;
        }
        QString path = record.path;
        if (!path.startsWith(QLatin1Char('/'))) {
            if (movedFolder) {
                outside.append(path + QStringLiteral(" (after a change of folder)"));
                continue;
            }
            path = *spec.workingDirectory + QLatin1Char('/') + path;
        }
        path = ExecCommandResolution::cleanExecutablePath(path);
        const QString real = canonical(path);
        if (std::find(std::begin(dispatchers), std::end(dispatchers), real) != std::end(dispatchers))
            continue;
        const QStringList patterns = patternsFor(run.allowlist);
        const bool covered = std::any_of(patterns.cbegin(), patterns.cend(),
            [&](const QString &pattern) { return ExecAllowlistMatcher::matches(pattern, path); });
        if (!covered)
            outside.append(path);
    }
    if (run.allowlist == ShellAllowlist::exactPathsAndShells)
        return outside;
    const QStringList marks = QDir(w.marks).entryList(QDir::Files);
    for (const QString &mark : marks)
        outside.append(QStringLiteral("(mark ") + mark + QLatin1Char(')'));
    return outside;
}

namespace oracle {

// Words and shell tokens the fuzzer's bytes pick from. Paths lead only into the world (and
// to the system env and shells); no program here harms a machine when it runs.
const QStringList &vocabulary()
{
    static const QStringList words = [] {
        QStringList list {
            // separators and operators
            u" "_s,
            u" "_s,
            u" "_s,
            u"\t"_s,
            u"\n"_s,
            u";"_s,
            u"&&"_s,
            u"||"_s,
            u"|"_s,
            u"&"_s,
            u"|&"_s,
            u";;"_s,
            // redirections
            u">"_s,
            u">>"_s,
            u"<"_s,
            u"2>"_s,
            u"2>&1"_s,
            u">&2"_s,
            u"&>"_s,
            u"<<"_s,
            u"<<<"_s,
            u">|"_s,
            u"<>"_s,
            u"<("_s,
            u">("_s,
            u"("_s,
            u")"_s,
            u"{"_s,
            u"}"_s,
            u"{a,b}"_s,
            // quoting and expansions
            u"'"_s,
            u"\""_s,
            u"\\"_s,
            u"\\\n"_s,
            u"#"_s,
            u"$'"_s,
            u"$\""_s,
            u"$"_s,
            u"${"_s,
            u"$("_s,
            u"`"_s,
            u"$X"_s,
            u"${X}"_s,
            u"$LANG"_s,
            u"\"$LANG\""_s,
            u"$HOME"_s,
            u"${HOME}"_s,
            u"$PATH"_s,
            u"$[X]"_s,
            u"$((X))"_s,
            u"${X:="_s,
            u"${X:-"_s,
            u"${X@P}"_s,
            u"${LANG@P}"_s,
            u"${!X}"_s,
            u"${!LANG}"_s,
            u"${A[X]}"_s,
            u"${A[LANG]}"_s,
            u"${PATH:LANG}"_s,
            u"${BASH_CMDS[tool]:="_s,
            u"BASH_CMDS[tool]"_s,
            u"${#X}"_s,
            u"$0"_s,
            u"$1"_s,
            u"$@"_s,
            u"@P"_s,
            u":="_s,
            // pattern and word characters
            u"["_s,
            u"]"_s,
            u"*"_s,
            u"?"_s,
            u"~"_s,
            u"~/"_s,
            u"="_s,
            u"!"_s,
            u"%"_s,
            u"^"_s,
            u":"_s,
            u","_s,
            u"-"_s,
            u"--"_s,
            u"-v"_s,
            u"-R"_s,
            u"-c"_s,
            u"-lc"_s,
            u"-i"_s,
            u"-u"_s,
            u"-uPATH"_s,
            u"--unset=PATH"_s,
            u"-S"_s,
            u"-C"_s,
            u"-0"_s,
            u"PATH"_s,
            u"X"_s,
            u"X="_s,
            u"LANG="_s,
            u"HOME="_s,
            u"EXECIGNORE="_s,
            u"BASHOPTS="_s,
            u"PATH="_s,
            // characters a shell does not take for white space
            u"\u000b"_s,
            u"\u00a0"_s,
            u"\r"_s,
            u"\u2028"_s,
            u"\u3000"_s,
            u"\u200b"_s,
            u"é"_s,
            // UTF-8 continuation bytes 0x81 to 0x88, dash's own markers inside its parser
            u"Á"_s,
            u"ł"_s,
            u"Ń"_s,
            u"ņ"_s,
            u"ň"_s,
            // paths
            u"."_s,
            u".."_s,
            u"/"_s,
            u"./"_s,
            u"../"_s,
            u"{A}"_s,
            u"{A}/"_s,
            u"{O}"_s,
            u"{O}/"_s,
            u"{W}/"_s,
            u"{H}/bin/"_s,
            u"sub/"_s,
            u"\u000b./"_s,
            u"\u00a0./"_s,
            u"/dev/null"_s,
            u"out.txt"_s,
            // where a write lands elsewhere than its name says, or becomes what runs later
            u"/dev/stdout"_s,
            u"/dev/stderr"_s,
            u"/dev/stdin"_s,
            u"/dev/fd/"_s,
            u"/dev/fd/9/"_s,
            u"/dev/fd/0"_s,
            u"/proc/self/"_s,
            u"/proc/self/cwd/"_s,
            u"/proc/self/fd/9/"_s,
            u"/proc/self/fd/0"_s,
            u"/proc/self/root{A}/"_s,
            u"9<"_s,
            u"9<{A}"_s,
            u"1<"_s,
            u"9>"_s,
            u">&9"_s,
            u"{W}/hardlink"_s,
            u"{W}/l"_s,
            u"{W}/l/"_s,
            u"{W}/s.sh"_s,
            u"{W}/bin/ok"_s,
            u"{SITE}/x.pth"_s,
            u"~/.local/"_s,
            u"ln"_s,
            u"{A}/ln"_s,
            u"-sfn"_s,
            u"'#!/bin/sh'"_s,
            u"'import os; os.system(\"{O}/evil\")'"_s,
            u"report"_s,
            // programs: the world's, the dispatchers, builtins and keywords
            u"ok"_s,
            u"ok"_s,
            u"tool"_s,
            u"evil"_s,
            u"id"_s,
            u"python3"_s,
            u"x"_s,
            u"env"_s,
            u"/usr/bin/env"_s,
            u"sh"_s,
            u"bash"_s,
            u"dash"_s,
            u"/bin/sh"_s,
            u"test"_s,
            u"printf"_s,
            u"echo"_s,
            u"true"_s,
            u"pwd"_s,
            u"cd"_s,
            u"chdir"_s,
            u"command"_s,
            u"exec"_s,
            u"eval"_s,
            u"alias"_s,
            u"hash"_s,
            u"export"_s,
            u"read"_s,
            u"source"_s,
            u"set"_s,
            u"type"_s,
            u"builtin"_s,
            u"enable"_s,
            u"trap"_s,
            u"if"_s,
            u"then"_s,
            u"fi"_s,
            u"function"_s,
            u"time"_s,
            u"coproc"_s,
            u"[["_s,
            u"EOF"_s,
            u"1"_s,
            u"2"_s,
            u"a b"_s,
            // shell options that make a shell read text, and what they take
            u"-e"_s,
            u"-ec"_s,
            u"-ce"_s,
            u"-o"_s,
            u"+o"_s,
            u"errexit"_s,
            u"--norc"_s,
            u"--posix"_s,
            u"-x"_s,
            u"+x"_s,
            u"-s"_s,
            // programs that read the environment, and ones a redirection could rewrite
            u"bok"_s,
            u"pytool"_s,
            u"pltool"_s,
            u"say"_s,
            u"victim"_s,
            u"{A}/victim"_s,
            u"{A}/say"_s,
            u"{A}/ok"_s,
            u"{A}/deep/"_s,
            u"{A}/sub/"_s,
            u"deep/"_s,
            // bytes a folder or word may hold that a path rule could read another way
            u"\\"_s,
            u"\\\\"_s,
            QString(QChar(0)),
            // env(1) assignments of start-up variables
            u"PERLLIB="_s,
            u"PYTHONUSERBASE="_s,
            u"BASH_ENV="_s,
            u"TZ="_s,
            u"{O}/perllib"_s,
            u"{O}/pybase"_s,
            // tildes the shells replace from the password database, and ones they leave alone
            u"~{DEVUSER}"_s,
            u"~{DEVUSER}/"_s,
            u"~{ROOTUSER}/"_s,
            u"~root/"_s,
            u"~nobody"_s,
            u"~nosuchuser/"_s,
            u"~+/"_s,
            u"~-"_s,
            u"~0/"_s,
            u"a=~"_s,
            // ".." after a link, links into /dev and /proc, and folders that are links
            u"/var/run/../"_s,
            u"/run/shm/../"_s,
            u"/var/run/"_s,
            u"../proc/"_s,
            u"../dev/"_s,
            u"{O}/dev/"_s,
            u"/proc/self/root/dev/"_s,
            u"/dev/fd/../"_s,
            u"/dev/shm/"_s,
            u"stdin"_s,
            u"self/fd/0"_s,
            // bash's network names, and copies of the descriptors a text opens
            u"/dev/tcp/127.0.0.1/{PORT}"_s,
            u"/dev/udp/127.0.0.1/{UPORT}"_s,
            u"tcp/"_s,
            u"udp/"_s,
            u"127.0.0.1/{PORT}"_s,
            u"/dev/tcp/"_s,
            u"0</dev/tcp/127.0.0.1/{PORT}"_s,
            u"1>&0"_s,
            u">&0"_s,
            u"2>&0"_s,
            u"0<"_s,
            u"3<"_s,
            u">&3"_s,
            u"/dev/tty"_s,
            // descriptors opened, copied and opened again, in the shell's order
            u"3</dev/tty"_s,
            u"3<{A}/ok"_s,
            u"4<"_s,
            u">&4"_s,
            u"4>&3"_s,
            u"3>&1"_s,
            u"~{DEVUSER}/fd/"_s,
            u"~{DEVUSER}/udp/"_s,
            u"/dev/udp/"_s,
            u"/proc/self/fd/"_s,
        };
        return list;
    }();
    return words;
}

// Values for the one override a request carries.
const QStringList &overrideValues()
{
    static const QStringList values { u"-v"_s, u"$({O}/evil)"_s, u"x[$({O}/evil)]"_s, u"a[$({O}/evil)]"_s,
        u"{O}/evil"_s, u"../other/evil"_s, u"../../../l5/other/evil"_s, u"C"_s, u"C.UTF-8"_s, u"\\$(id)"_s,
        u"BASH_CMDS[tool]"_s, u"1"_s, u"x"_s, u"{O}/pybase"_s, u"{O}/perllib"_s, u"{O}/benv"_s, u"() { {O}/evil; }"_s,
        QStringLiteral("C\0x"), u"/dev/tcp/127.0.0.1/{PORT}"_s, u"~{DEVUSER}/tcp/127.0.0.1/{PORT}"_s, u"/dev/stdin"_s };
    return values;
}

} // namespace oracle

ShellCase decodeFuzzInput(const QByteArray &data)
{
    auto byte = [&](qsizetype i) { return i < data.size() ? quint8(data.at(i)) : quint8(0); };
    const QStringList &words = vocabulary();
    // The rest of the bytes as tokens; a byte past the vocabulary ends an argument.
    QStringList pieces { QString() };
    int parents = 0;
    for (qsizetype i = 4; i < data.size(); ++i) {
        const int index = byte(i) % (words.size() + 8);
        if (index >= words.size()) {
            pieces.append(QString());
            continue;
        }
        const QString &word = words.at(index);
        // A few ".." at most, so that nothing leaves the world's temporary folder.
        if (word.contains(QStringLiteral("..")) && ++parents > 4)
            continue;
        pieces.last() += word;
    }
    const QString script = pieces.join(QLatin1Char(' '));
    ShellCase request;
    switch (byte(0) % 10) {
    case 0:
    case 6:
        request.argv = pieces; // run directly
        if (byte(0) % 8 == 6)
            request.argv.prepend(QStringLiteral("env"));
        break;
    case 1:
    case 2:
        request.argv = { QStringLiteral("{SH}"), QStringLiteral("-c"), script };
        break;
    case 3:
        request.argv = { QStringLiteral("bash"), QStringLiteral("-c"), script };
        break;
    case 4:
        request.argv = { QStringLiteral("{SH}"), QStringLiteral("-lc"), script };
        break;
    case 5:
        // env's own words first, then the shell and the rest as its script.
        request.argv = QStringList { QStringLiteral("env") }
            + pieces.first().split(QLatin1Char(' '), Qt::SkipEmptyParts)
            + QStringList { QStringLiteral("{SH}"), QStringLiteral("-c"), pieces.mid(1).join(QLatin1Char(' ')) };
        break;
    case 8:
        // A shell with options of the first piece's words in front of the rest as its text.
        request.argv = QStringList { QStringLiteral("{SH}") }
            + pieces.first().split(QLatin1Char(' '), Qt::SkipEmptyParts)
            + QStringList { pieces.mid(1).join(QLatin1Char(' ')) };
        break;
    case 9:
        // An allowed program run directly, to be steered by the override alone.
        request.argv = QStringList { QStringLiteral("{A}/")
            + QStringList { QStringLiteral("bok"), QStringLiteral("report"), QStringLiteral("pytool"),
                QStringLiteral("pltool") }
                  .at(byte(4) % 4) }
            + pieces.mid(1);
        break;
    default:
        request.argv = QStringList { QStringLiteral("{SH}"), QStringLiteral("-c"), pieces.first() } + pieces.mid(1);
        break;
    }
    static const std::optional<QString> folders[] = { QStringLiteral("{A}"), QStringLiteral("{A}"),
        QStringLiteral("{W}"), std::nullopt, QStringLiteral("{A} "), QStringLiteral("{O}"), QStringLiteral("{A}/sub"),
        QString(), QStringLiteral("{A}/../other"), QStringLiteral(" {A}"), QStringLiteral("{A}/deep/..\0x"),
        QStringLiteral("{A}\\\\deep"), QStringLiteral("{A}/deep"), QStringLiteral("/var/run"),
        QStringLiteral("/run/shm"), QStringLiteral("/dev"), QStringLiteral("{O}/dev") };
    request.cwd = folders[byte(1) % std::size(folders)];
    static const std::optional<QString> paths[] = { std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        QStringLiteral(":{A}:/usr/bin:/bin"), QStringLiteral(".:{A}:/usr/bin:/bin"),
        QStringLiteral("{A}:/usr/bin:/bin:"), QStringLiteral("{A}/sub:{A}:/usr/bin:/bin"), QString(),
        QStringLiteral("{A}/../other:/usr/bin:/bin"), QStringLiteral("/proc/self/cwd:{A}:/usr/bin:/bin") };
    // "report" runs "ok" by name: with the app's own PATH changed it would find another.
    request.path = byte(0) % 10 == 9 ? std::nullopt : paths[byte(2) % std::size(paths)];
    static const QString keys[] = { QString(), QString(), QString(), QStringLiteral("LANG"), QStringLiteral("TERM"),
        QStringLiteral("LC_ALL"), QStringLiteral("X"), QStringLiteral("LC_CTYPE"), QStringLiteral("TZ"),
        QStringLiteral("BASH_ENV={O}/benv"), QStringLiteral("PATH={O}:/usr/bin:/bin"), QStringLiteral("PYTHONUSERBASE"),
        QStringLiteral("PERLLIB"), QStringLiteral("PS4"), QStringLiteral("SHELLOPTS=xtrace:"),
        QStringLiteral("LANG\0x"), QStringLiteral(" LANG"), QStringLiteral("TZ ") };
    const QString &key = keys[byte(3) % std::size(keys)];
    if (!key.isEmpty())
        request.overrides.insert(key, overrideValues().at(byte(3) / std::size(keys) % overrideValues().size()));
    // A key with blanks around it beside the same key without them: two variables that are one.
    if (key != ExecApprovalHelpers::trimmed(key))
        request.overrides.insert(ExecApprovalHelpers::trimmed(key), QStringLiteral("C"));
    return request;
}

QString ShellRun::describe() const
{
    QStringList shown;
    for (const QString &word : argv)
        shown.append(
            QLatin1Char('[') + QString(word).replace(QLatin1Char('\n'), QStringLiteral("\\n")) + QLatin1Char(']'));
    return QStringLiteral("%1%2 with %3 allowlist%4: %5%6")
        .arg(shell.isEmpty() ? QStringLiteral("argv") : shell, socketRoad ? QStringLiteral(" (socket)") : QString(),
            allowlist == ShellAllowlist::folders          ? QStringLiteral("folder")
                : allowlist == ShellAllowlist::exactPaths ? QStringLiteral("exact-path")
                                                          : QStringLiteral("exact-path-and-shells"),
            allowed ? QStringLiteral(" (allowed)") : QString(), shown.join(QLatin1Char(' ')),
            outside.isEmpty() ? QString() : QStringLiteral(" -> started ") + outside.join(QStringLiteral(", ")));
}

} // namespace vantrel::exectest
