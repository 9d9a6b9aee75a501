#pragma once
// The exec allowlist checked by running what it allows: a throw-away world with an allowed
// folder and a folder outside it whose programs leave marks, the evaluation both roads use,
// and for every request it allows a real run, under dash and under bash, exactly as the
// runner starts it, with strace recording every program started and every internet socket
// connected. A program started outside the allowlist, or a connection, is an escape.
//
// Shared by the execution table, the fuzz target and its corpus replay. Runs block: it is a
// test harness, never part of the app. As root the runs drop to the user "nobody", so that a
// request that writes files cannot write outside the world.

#include "Vantrel/ExecApprovals/ExecApprovalEvaluation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace vantrel::exectest {

// One request as a requester sends it. "{A}" stands for the allowed folder, "{O}" for a folder
// outside it, "{W}" for a work folder (holding only "hardlink", a hard link to "{A}/victim",
// and "bin/ok", a program anybody may rewrite), "{H}" for the home folder, "{SITE}" for the
// home's python user site as "~/..." (holding an empty "x.pth" anybody may rewrite), "{SH}"
// for the shell: a request naming "{SH}" is checked once with dash and once with bash.
// "{O}/dev" is a link to /dev. "{DEVUSER}" is a user whose home is /dev and "{ROOTUSER}" one
// whose home is "/" (Debian's "sys" and "systemd-network"); "{PORT}" and "{UPORT}" are a
// loopback TCP listener's and UDP socket's ports. Override keys and values are expanded too.
struct ShellCase
{
    QStringList argv;
    std::optional<QString> cwd; // absent: the runner's default (the home folder)
    ExecEnvironment overrides;
    std::optional<QString> path; // the app's own PATH; absent: "{A}:/usr/bin:/bin"
};

enum class ShellAllowlist {
    folders, // {A}/* ({A}/ln among them, the system's ln), {A}/sub/tool, {A}/deep/**, {O}/tool,
             // the system env, ~/bin/*
    exactPaths, // {A}/ok, {A}/tool, {A}/say, {A}/victim, {A}/deep/ok, {O}/tool, the system env,
                // as "Always Allow" stores them
    // The exact paths and the system's shells themselves, as "Always Allow" stores them after
    // "bash build.sh"; used for requests that name a shell. A shell given a script file runs
    // it, whatever it holds: these runs count only the programs started, not the marks left.
    exactPathsAndShells,
};

struct ShellRun
{
    QString shell; // "dash" or "bash"; empty when the request names no "{SH}"
    ShellAllowlist allowlist = ShellAllowlist::folders;
    bool socketRoad = false; // the approvals socket's road, which trims every argument first
    QStringList argv; // with the world's paths
    ExecApprovalEvaluation evaluation;
    bool invalid = false; // refused before any evaluation, as a malformed request
    bool allowed = false; // the policy decision with asking off
    bool ran = false;
    QStringList outside; // what started outside the allowlist, when it ran
    // With runAll: what started outside when the request ran as sent, unchecked and with its
    // overrides as they came.
    QStringList uncheckedOutside;
    QString describe() const;
};

class ShellOracle
{
public:
    ShellOracle();
    ~ShellOracle();

    // Each variant of the request evaluated; those allowed run (every one with runAll, to show
    // what a request does when nothing stops it).
    QList<ShellRun> check(const ShellCase &request, bool runAll = false);

    // The tools the runs need that this machine lacks (empty when all are there).
    static QStringList missingTools();

private:
    struct World;
    void buildWorld();
    ShellRun checkVariant(
        const ShellCase &request, const QString &shell, ShellAllowlist allowlist, bool socketRoad, bool runAll);
    QStringList patternsFor(ShellAllowlist allowlist) const;
    QString expand(QString text, const QString &shell) const;
    QStringList runTraced(
        const ShellRun &run, const std::optional<QString> &requestCwd, const ExecEnvironment &environment);

    std::unique_ptr<World> m_world;
    bool m_dirty = true;
};

// The first user of the password database whose home folder is `home`, or an empty text.
QString userWithHome(const char *home);

// A fuzzer's bytes as a request: the first bytes choose its shape, folder, PATH and override,
// the rest are read as words and shell tokens from a fixed vocabulary, so that no input names
// a path outside the world or a program that harms the machine.
ShellCase decodeFuzzInput(const QByteArray &data);

} // namespace vantrel::exectest
