// The exec allowlist against real shells: every request below is evaluated the way the node's
// "system.run" and the approvals socket evaluate it, under dash and bash, with a folder
// allowlist and with exact paths only; whatever the evaluation lets through runs for real,
// and nothing may start outside the allowlist. The forms marked as escapes are also run
// without asking anyone, to show that each really starts a program outside when nothing stops
// it.

#include "ExecShellOracle.h"
#include "ExecTestText.h"

#include "Vantrel/ExecApprovals/ExecApprovalsFile.h"
#include "Vantrel/ExecApprovals/ExecCommandResolution.h"
#include "Vantrel/ExecApprovals/HostEnvSanitizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel {
namespace ExecAllowlistExecutionTests {

using namespace exectest;

struct Row
{
    ShellCase request;
    bool allowed; // with the folder allowlist, as the node receives it
    bool escapes = false; // run unchecked, it starts a program outside the allowlist
};

ShellCase shell(const QString &script, ExecEnvironment overrides = {}, std::optional<QString> cwd = "{A}"_q)
{
    return { { "{SH}"_q, "-c"_q, script }, std::move(cwd), std::move(overrides), std::nullopt };
}

ShellCase bash(const QString &script, ExecEnvironment overrides = {})
{
    return { { "bash"_q, "-c"_q, script }, "{A}"_q, std::move(overrides), std::nullopt };
}

ShellCase direct(const QStringList &argv, std::optional<QString> cwd = "{A}"_q)
{
    return { argv, std::move(cwd), {}, std::nullopt };
}

ShellCase withPath(ShellCase request, const QString &path)
{
    request.path = path;
    return request;
}

ShellCase withEnv(ShellCase request, ExecEnvironment overrides)
{
    request.overrides = std::move(overrides);
    return request;
}

ExecEnvironment lang(const QString &value)
{
    return { { "LANG"_q, value } };
}

QList<Row> escapingForms()
{
    const QString subscript = "x[$({O}/evil)]"_q;
    return {
        // Lines the shell reads and a quote-counting analysis does not.
        { shell("{A}/ok #'\n{O}/evil\n{A}/ok #'"_q), false, true },
        { shell("{A}/ok #\\\n{O}/evil"_q), false, true },
        { bash("{A}/ok $'\\'' {A}/ok\n{O}/evil\n'"_q), false, true },
        { shell("{A}/ok <<EOF\n{A}/ok '\nEOF\n{O}/evil\n{A}/ok '"_q), false, true },
        // dash reads "&" and then ">".
        { shell("{A}/ok &>/dev/null {O}/evil"_q), false, true },
        // bash expansions that run commands from a value.
        { bash("{A}/ok \"${LANG@P}\""_q, lang("$({O}/evil)"_q)), false, true },
        { bash("{A}/ok \"${A[LANG]}\""_q, lang(subscript)), false, true },
        { bash("{A}/ok $[LANG]"_q, lang(subscript)), false, true },
        { bash("{A}/ok ${PATH:LANG}"_q, lang(subscript)), false, true },
        { bash("{A}/ok ${!LANG}"_q, lang(subscript)), false, true },
        { bash("test -v \"$LANG\""_q, lang(subscript)), false, true },
        { bash("[ -v \"$LANG\" ]"_q, lang(subscript)), false, true },
        { bash("{A}/ok ${X:='$({O}/evil)'} \"${X@P}\""_q), false, true },
        { bash("{A}/ok ${BASH_CMDS[tool]:={O}/evil}; tool"_q), false, true },
        { bash("printf \"$LANG\" \"BASH_CMDS[tool]\" {O}/evil; tool"_q, lang("-v"_q)), false, true },
        // What runs differs from what was resolved.
        { direct({ "env"_q, "-i"_q, "id"_q }), false, true },
        { shell("env -i id"_q), false, true },
        { direct({ "env"_q, "-u"_q, "PATH"_q, "id"_q }), false, true },
        { direct({ "env"_q, "--unset=PATH"_q, "id"_q }), false, true },
        { direct({ "env"_q, "-uPATH"_q, "id"_q }), false, true },
        { direct({ "env"_q, "-"_q, "id"_q }), false, true },
        { direct({ "env"_q, "EXECIGNORE={A}/id"_q, "{SH}"_q, "-c"_q, "id"_q }), false, true },
        { shell("\u000b./ok"_q), false, true },
        { shell("\u00a0./ok"_q), false, true },
        { direct({ "./ok"_q }, "{A} "_q), false, true },
        { direct({ "./ok"_q }, std::nullopt), false, true }, // the runner starts in the home folder
        // The app's PATH with the working folder in it: the child searches only the absolute
        // folders, as the analysis does (the runner's child drops the others whatever made the
        // PATH, so even unchecked these start the allowed "ok").
        { withPath(shell("ok"_q, {}, "{O}"_q), ":{A}:/usr/bin:/bin"_q), true },
        { withPath(shell("ok"_q, {}, "{O}"_q), ".:{A}:/usr/bin:/bin"_q), true },
        { withPath(direct({ "ok"_q }, "{O}"_q), ":{A}:/usr/bin:/bin"_q), true },
        // An assignment or a redirection in front of the program.
        { shell("FOO=a {O}/evil"_q), false, true },
        { shell(">{W}/x {O}/evil"_q), false, true },
        { shell("2>/dev/null {O}/evil"_q), false, true },
        { direct({ "FOO=a"_q, "{O}/evil"_q }), false, true }, // env(1), which starts every run, assigns it
        { direct({ "./a=b"_q, "{O}/evil"_q }), false, true },
        // env moving, re-splitting or re-routing what it runs.
        { shell("env -C {O} ./evil"_q), false, true },
        { shell("env --chdir={O} ./evil"_q), false, true },
        { shell("env -S'{O}/evil' ./ok"_q), false, true },
        { shell("env --split-string={O}/evil ./ok"_q), false, true },
        { shell("env --default-signal {O}/evil ./ok"_q), false, true },
        { shell("env --ch={O} ./evil"_q), false, true },
        { shell("env env env env env -C {O} ./evil"_q), false, true },
        { shell("env PATH={O} evil"_q), false, true },
        { shell("{O}/env ./ok"_q), false, true },
        { direct({ "env"_q, "-C"_q, "{O}"_q, "./evil"_q }), false, true },
        { direct({ "env"_q, "-S"_q, "{O}/evil x"_q, "./ok"_q }), false, true },
        { direct({ "env"_q, "env"_q, "env"_q, "env"_q, "env"_q, "-C"_q, "{O}"_q, "./evil"_q }), false, true },
        // Expansions, patterns and grouping in the program word.
        { shell("./$LANG"_q, lang("../other/evil"_q)), false, true },
        { shell("$LANG"_q, lang("{O}/evil"_q)), false, true },
        { shell("./${X:-../other}/evil"_q), false, true },
        { bash("./$'\\x2e\\x2e'/other/evil"_q), false, true },
        { bash("./{..,x}/other/evil"_q), false, true },
        { shell("({O}/evil)"_q), false, true },
        { shell("./ok; ({O}/evil)"_q), false, true },
        // Names the shell handles itself, whatever file of that name the folder holds.
        { shell("cd {O} && ./evil"_q), false, true },
        { shell("chdir {O} && ./evil"_q), false, true }, // dash's
        { shell("command {O}/evil"_q), false, true },
        // The shell or env looked through must be the system's own.
        { direct({ "{O}/sh"_q, "-c"_q, "./ok"_q }), false, true },
        { direct({ "./sh"_q, "-c"_q, "./ok"_q }, "{O}"_q), false, true },
        // Letter case: another folder on Linux.
        { direct({ "{AU}/ok"_q }), false, true },
    };
}

// What reaches the runner besides the shell text: the environment, the folder's bytes, the
// paths written, the other ways a shell takes command text.
QList<Row> requestFieldForms()
{
    return {
        // An override key holding "=": dash and bash keep the last of two entries of a name.
        { withEnv(direct({ "{A}/bok"_q }), { { "BASH_ENV={O}/benv"_q, "x"_q } }), false, true },
        { withEnv(direct({ "{A}/report"_q }), { { "PATH={O}:/usr/bin:/bin"_q, "x"_q } }), false, true },
        { withEnv(direct({ "{A}/bok"_q }), { { "SHELLOPTS=xtrace:"_q, "x"_q }, { "PS4=$({O}/evil)"_q, "x"_q } }), false,
            true },
        // Start-up variables of interpreters: left out as overrides (the program runs without
        // them), refused as env(1) assignments.
        { withEnv(direct({ "{A}/pytool"_q }), { { "PYTHONUSERBASE"_q, "{O}/pybase"_q } }), true, true },
        { withEnv(direct({ "{A}/pltool"_q }), { { "PERLLIB"_q, "{O}/perllib"_q } }), true, true },
        { shell("env PERLLIB={O}/perllib {A}/pltool"_q), false, true },
        { direct({ "env"_q, "PYTHONUSERBASE={O}/pybase"_q, "{A}/pytool"_q }), false, true },
        // A NUL in the folder: chdir stops at it, in the allowed folder.
        { direct({ "sub/evil"_q }, "{A}/deep/..\0x"_q), false, true },
        // Two backslashes are bytes of a folder's name beside the allowed one, not a "/".
        { direct({ "./evil"_q }, "{A}\\\\deep"_q), false, true },
        { direct({ "./ok"_q }, "{A}\\\\deep"_q), false, true },
        // A text that rewrites an allowed program and then runs it.
        { shell("{A}/say {O}/evil > {A}/victim; {A}/victim"_q), false, true },
        { shell("{A}/say {O}/evil >> {A}/victim; {A}/victim"_q), false, true },
        { shell("{A}/say {O}/evil > {A}/victim && {A}/victim"_q), false, true },
        { shell("echo {O}/evil > {A}/victim; {A}/victim"_q), false, true },
        { shell("echo {O}/evil > victim; ./victim"_q), false, true },
        // A shell's command text in other forms than "-c" alone, with the shell allowed.
        { direct({ "bash"_q, "-e"_q, "-c"_q, "{O}/evil"_q }), false, true },
        { direct({ "{SH}"_q, "-ec"_q, "{O}/evil"_q }), false, true },
        { direct({ "bash"_q, "-o"_q, "errexit"_q, "-c"_q, "{O}/evil"_q }), false, true },
        { direct({ "bash"_q, "--norc"_q, "-c"_q, "{O}/evil"_q }), false, true },
        { direct({ "env"_q, "env"_q, "env"_q, "env"_q, "bash"_q, "-c"_q, "{O}/evil"_q }), false, true },
        { shell("bash -c {O}/evil"_q), false, true },
        { shell("{SH} -e -c {O}/evil"_q), false, true },
    };
}

// The shell's own writes: a file the text writes may be what an allowed program runs or loads
// later, whatever the analysis takes its name for. With "{W}/bin" first on the PATH, "report"
// runs "{W}/bin/ok" by name.
QList<Row> writingForms()
{
    const QString pth = "{A}/say 'import os; os.system(\"{O}/evil\")' > {SITE}/x.pth"_q;
    return {
        { shell("{A}/say {O}/evil > /proc/self/cwd/victim; {A}/victim"_q), false, true },
        { shell("{A}/say {O}/evil > /proc/self/cwd/../victim; {A}/victim"_q, {}, "{A}/sub"_q), false, true },
        { shell("{A}/say {O}/evil 9<{A} > /proc/self/fd/9/victim; {A}/victim"_q), false, true },
        { shell("{A}/say {O}/evil 9<{A} > /dev/fd/9/victim; {A}/victim"_q), false, true },
        { shell("{A}/say {O}/evil > {W}/hardlink; {A}/victim"_q), false, true },
        { shell("{A}/say {O}/evil 1<{A}/victim >/dev/stdout; {A}/victim"_q), false, true },
        { shell("{A}/say {O}/evil 9<{A}/victim >&9 2>/dev/stderr 1>/dev/stdout; {A}/victim"_q), false, true },
        { shell("ln -sfn {A} {W}/l; {A}/say {O}/evil > {W}/l/victim; {A}/victim"_q), false, true },
        { shell(pth + "; {A}/pytool"_q), false, true },
        { shell(pth), false }, // and "{A}/pytool" in a request of its own
        { withPath(shell("{A}/say '#!/bin/sh' {O}/evil > {W}/bin/ok; {A}/report"_q), "{W}/bin:{A}:/usr/bin:/bin"_q),
            false, true },
        // With the shells allowed: a script the text wrote, the text piped in as a script.
        { shell("{A}/say {O}/evil > {W}/s.sh; bash {W}/s.sh"_q), false, true },
        { shell("{A}/say {O}/evil | bash /dev/stdin"_q), false, true },
        { shell("{A}/say {O}/evil | {SH} /proc/self/fd/0"_q), false, true },
        { shell("{A}/say {O}/evil | bash /dev/fd/0"_q), false, true },
        { direct({ "bash"_q, "/dev/stdin"_q }), false },
        { direct({ "{SH}"_q, "stdin"_q }, "/dev"_q), false },
    };
}

// Words whose text says another thing than the shell and the kernel make of it: a tilde with a
// user's name (Debian's "sys" lives in /dev, the systemd accounts in "/"), ".." after a link
// ("/var/run" and "/run/shm" are links), a working folder that is a link, links into /dev; and
// bash's network names in reads, whatever the spelling. With the shells allowed, each of the
// first runs whatever the text pipes in; each of the others reaches a loopback listener.
QList<Row> deviceAndNetworkForms()
{
    const QString net = "/dev/tcp/127.0.0.1/{PORT}"_q;
    return {
        { shell("{A}/say {O}/evil | bash ~{DEVUSER}/stdin"_q), false, true },
        { shell("{A}/say {O}/evil | {SH} ~{DEVUSER}/fd/0"_q), false, true },
        { shell("{A}/say {O}/evil | bash ~{ROOTUSER}/dev/stdin"_q), false, true },
        { shell("{A}/say {O}/evil | bash /var/run/../dev/stdin"_q), false, true },
        { shell("{A}/say {O}/evil | {SH} /run/shm/../stdin"_q), false, true },
        { shell("{A}/say {O}/evil | bash ../proc/self/fd/0"_q, {}, "/var/run"_q), false, true },
        { shell("{A}/say {O}/evil | bash stdin"_q, {}, "{O}/dev"_q), false, true },
        { shell("{A}/say {O}/evil | {SH} {O}/dev/stdin"_q), false, true },
        { shell("{A}/ok <"_q + net + " | bash ~{DEVUSER}/stdin"_q), false, true },
        { shell("{A}/say DATA 0<"_q + net + " 1>&0"_q), false, true },
        { shell("{A}/say DATA 0<~{DEVUSER}/tcp/127.0.0.1/{PORT} 1>&0"_q), false, true },
        { shell("{A}/say DATA 0<$LANG 1>&0"_q, lang(net)), false, true },
        { shell("{A}/say DATA 0<\"$LANG\" >&0"_q, lang(net)), false, true },
        { shell("{A}/ok <"_q + net), false, true },
        { shell("{A}/ok 9<\""_q + net + "\""_q), false, true },
        { shell("{A}/ok < /var/run/../dev/tcp/127.0.0.1/{PORT}"_q), false },
        { shell("{A}/say DATA 3</dev/udp/127.0.0.1/{UPORT} >&3"_q), false, true },
        { shell("{A}/say DATA 3<~{DEVUSER}/udp/127.0.0.1/{UPORT} 2>&3"_q), false, true },
        // Process substitution of a network name, outside the grammar as any process substitution.
        { bash("{A}/ok <({A}/ok <"_q + net + ")"_q), false, true },
        { bash("{A}/say DATA > >({A}/ok >"_q + net + ")"_q), false, true },
        // Other users' homes, other links into /dev and /proc, each as a shell's script.
        { shell("{A}/say {O}/evil | {SH} ~{DEVUSER}/stdin"_q), false, true },
        { shell("{A}/say {O}/evil | {SH} ~{DEVUSER}/../proc/self/fd/0"_q), false, true },
        { shell("{A}/say {O}/evil | {SH} ~{ROOTUSER}/proc/self/fd/0"_q), false, true },
        { shell("{A}/say {O}/evil | {SH} /dev/stdin"_q), false, true },
        { shell("{A}/say {O}/evil | {SH} /dev/fd/../fd/0"_q), false, true },
        { shell("{A}/say {O}/evil | {SH} /proc/self/root/dev/stdin"_q), false, true },
        { shell("{A}/say {O}/evil | {SH} fd/0"_q, {}, "/dev"_q), false, true },
        { shell("{A}/say {O}/evil | {SH} ../dev/stdin"_q, {}, "/var/run"_q), false, true },
        // bash's datagram sockets, and the network named through another user's home.
        { shell("{A}/say DATA >/dev/udp/127.0.0.1/{UPORT}"_q), false, true },
        { shell("{A}/say DATA 2>~{DEVUSER}/udp/127.0.0.1/{UPORT} >&2"_q), false, true },
        { shell("{A}/ok </dev/udp/127.0.0.1/{UPORT}"_q), false, true },
        // bash takes only "/dev/tcp/" as written for a socket, not "//dev/tcp/": refused all the same.
        { shell("{A}/ok <~{ROOTUSER}/dev/tcp/127.0.0.1/{PORT}"_q), false },
        { bash("{A}/ok <(: <"_q + net + ")"_q), false, true },
        { bash("{A}/ok <({A}/ok <~{DEVUSER}/udp/127.0.0.1/{UPORT})"_q), false, true },
        // Copies after a network name, into other descriptors and on again.
        { shell("{A}/say DATA 3<"_q + net + " 4>&3 >&4"_q), false, true },
        { shell("{A}/say DATA 0<"_q + net + " 2>&0 1>&2"_q), false, true },
        { shell("{A}/say DATA 3</dev/udp/127.0.0.1/{UPORT} >&3 3<{A}/ok"_q), false, true },
    };
}

// Redirections happen left to right: a copy is of what the descriptor holds at that point, not
// of what the text opens on it later. A copy of anything but a regular file or the bit bucket
// is a write to it (a terminal, a device, a descriptor's content).
QList<Row> descriptorOrderForms()
{
    return {
        { shell("{A}/say DATA 3</dev/tty >&3 3<{A}/ok"_q), false },
        { shell("{A}/say DATA 3</dev/stdin 2>&3 3</dev/null"_q), false },
        { shell("{A}/say DATA 3</dev/zero 4>&3 3<{A}/ok >&4"_q), false },
        { shell("{A}/say DATA 3<{A}/ok 4>&3 3</dev/zero >&4"_q), true },
        { shell("{A}/say DATA 3<{A}/ok >&3 3</dev/zero"_q), true },
        { shell("{A}/say DATA 3</dev/null >&3 3</dev/zero"_q), true },
    };
}

QList<Row> refusedForms()
{
    return {
        { shell("env LD_PRELOAD=/nonexistent.so ./ok"_q), false },
        { direct({ "env"_q, "-v"_q, "./ok"_q }), false },
        { shell("\"./\"$X"_q), false },
        { shell("./ok\u00a0{O}/evil"_q), false },
        { direct({ "SH"_q, "-c"_q, "./ok"_q }), false },
        { direct({ " sh"_q, "-c"_q, "ok"_q }), false },
        { direct({ "sh"_q, "-C"_q, "ok"_q }), false }, // noclobber, then a script file named "ok"
        { direct({ "sh"_q, " -c"_q, "ok"_q }), false },
        { direct({ "zsh"_q, "-c"_q, "./ok"_q }), false },
        { direct({ "pwsh"_q, "-c"_q, "./ok (/usr/bin/id)"_q }), false },
        { direct({ "{A}X/ok"_q }), false },
        // A login shell's profile runs programs of its own (Debian's runs "id") and may change PATH.
        { direct({ "{SH}"_q, "-lc"_q, "ok"_q }), false },
        { direct({ "bash"_q, "-lc"_q, "./ok"_q }), false },
        // Harmless, but outside what the analysis reads: the price of reading only that.
        { shell("'{A}/o''k'"_q), false },
        { shell("ok ${X:-y}"_q), false },
        { shell("ok {a,b}"_q), false },
        { shell("ok a\\ b"_q), false },
        { shell("ok # a comment"_q), false },
        { shell("ok &"_q), false },
        { shell("ok>{W}/out"_q), false },
        { shell(" ok"_q), false },
        // Harmless writes, now asked: no person saw what the file becomes.
        { shell("ok > {W}/build.log"_q), false },
        { shell("ok >> {W}/build.log 2>&1"_q), false },
        { shell("ok 2> {W}/err"_q), false },
        { shell("ok > /dev/null 9> {W}/x"_q), false },
        { shell("ok < {W}/hardlink > /dev/stdout"_q), false },
        { shell("ok > /dev/tty"_q), false },
        { shell("ok > /dev/null/"_q), false },
        { shell("ok > $X"_q), false },
    };
}

QList<Row> allowedForms()
{
    return {
        { direct({ "{A}/ok"_q }), true },
        { direct({ "{A}/ok"_q, "--flag"_q, "$HOME"_q, "*"_q }), true },
        { direct({ "./ok"_q }), true },
        { direct({ "ok"_q, "-x"_q }), true },
        { direct({ "{A}/sub/tool"_q }), true },
        { direct({ "{O}/tool"_q, "x"_q }), true }, // an exact path, as "Always Allow" stores it
        { direct({ "env"_q, "-i"_q, "-u"_q, "BAR"_q, "LANG=C"_q, "{A}/ok"_q }), true },
        { direct({ "/usr/bin/env"_q, "--"_q, "./ok"_q }), true },
        { shell("./ok && {A}/sub/tool | ok 2>&1 >/dev/null; {O}/tool"_q), true },
        { shell("ok 'a b' \"$HOME\" ${HOME} \"${HOME}/x\" *.txt >>/dev/null <{W}"_q), true },
        { shell("env -i --unset=BAR LC_ALL=C ./ok"_q), true },
        // Writes to nowhere, reads, copies of descriptors; accepted overrides.
        { shell("ok >/dev/null 2>>/dev/stderr"_q), true },
        { shell("ok 9<{A} 8</dev/null >/dev/null"_q), true },
        { shell("ok 2>/dev/stdout 1>/dev/stderr >&2 2>&1 | ok 1>\"/dev/stdout\""_q), true },
        { withEnv(direct({ "{A}/pytool"_q }), { { "TZ"_q, "UTC"_q }, { "LANG"_q, "C.UTF-8"_q } }), true },
        { shell("~/bin/x"_q), true },
        { shell("ok\t-x\tfoo\n\ntool |\n  ok || ok;"_q), true },
        { shell("printf '%s\\n' hi && test -n x && [ -f ok ] && echo done >&2"_q), true },
        { direct({ "/bin/sh"_q, "-c"_q, "ok"_q }), true },
        { direct({ "env"_q, "LANG=C"_q, "{SH}"_q, "-c"_q, "ok"_q }), true },
        { shell("ok \"$LANG\""_q, lang("-v"_q)), true },
    };
}

QString describe(const Row &row)
{
    return row.request.argv.join(QStringLiteral(" | ")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

void checkRows(const QList<Row> &rows)
{
    const QStringList missing = ShellOracle::missingTools();
    ASSERT_TRUE(missing.isEmpty()) << "missing: " << missing.join(QLatin1Char(' ')).toStdString();
    ShellOracle oracle;
    for (const Row &row : rows) {
        SCOPED_TRACE(describe(row).toStdString());
        const QList<ShellRun> runs = oracle.check(row.request, row.escapes);
        bool escaped = false;
        for (const ShellRun &run : runs) {
            SCOPED_TRACE(run.describe().toStdString());
            // The property: what the evaluation lets through starts nothing outside.
            if (run.allowed) {
                EXPECT_TRUE(run.outside.isEmpty());
            }
            escaped = escaped || !run.uncheckedOutside.isEmpty();
            if (run.allowlist != ShellAllowlist::folders || run.socketRoad)
                continue;
            EXPECT_EQ(run.allowed, row.allowed);
            // A malformed request is refused before the policy, with nothing to ask about.
            if (run.invalid)
                continue;
            // Asking on a miss asks; with asking off a miss is refused.
            ExecApprovalEvaluation onMiss = run.evaluation;
            onMiss.ask = ExecAsk::onMiss;
            const ExecHostPolicyDecision::Value asked = ExecHostRequestEvaluator::evaluate(onMiss, std::nullopt);
            EXPECT_EQ(std::holds_alternative<ExecHostPolicyDecision::RequiresPrompt>(asked), !row.allowed);
            if (!row.allowed) {
                const auto denied = ExecHostRequestEvaluator::evaluate(run.evaluation, std::nullopt);
                const auto *deny = std::get_if<ExecHostPolicyDecision::Deny>(&denied);
                EXPECT_TRUE(deny && deny->error.reason == "allowlist-miss"_q);
            }
        }
        if (row.escapes) {
            EXPECT_TRUE(escaped) << "the form started nothing outside when run unchecked";
        }
    }
}

// Part `part` of `parts` of a table: the tables run under up to three allowlists, two shells
// and unchecked as well, so each is cut into ctest entries that run side by side and each
// stay well within ctest's limit on a loaded machine.
QList<Row> partOf(const QList<Row> &rows, int part, int parts)
{
    const qsizetype from = rows.size() * part / parts;
    return rows.mid(from, rows.size() * (part + 1) / parts - from);
}

TEST(ExecAllowlistExecution, FormsThatEscapeAreRefusedFirstQuarter)
{
    checkRows(partOf(escapingForms(), 0, 4));
}

TEST(ExecAllowlistExecution, FormsThatEscapeAreRefusedSecondQuarter)
{
    checkRows(partOf(escapingForms(), 1, 4));
}

TEST(ExecAllowlistExecution, FormsThatEscapeAreRefusedThirdQuarter)
{
    checkRows(partOf(escapingForms(), 2, 4));
}

TEST(ExecAllowlistExecution, FormsThatEscapeAreRefusedFourthQuarter)
{
    checkRows(partOf(escapingForms(), 3, 4));
}

TEST(ExecAllowlistExecution, RequestFieldsBesidesTheTextAreChecked)
{
    checkRows(requestFieldForms());
}

TEST(ExecAllowlistExecution, TextsThatWriteFilesAreNotAutoApprovedFirstHalf)
{
    checkRows(partOf(writingForms(), 0, 2));
}

TEST(ExecAllowlistExecution, TextsThatWriteFilesAreNotAutoApprovedSecondHalf)
{
    checkRows(partOf(writingForms(), 1, 2));
}

TEST(ExecAllowlistExecution, WordsAreJudgedByWhatTheShellAndTheKernelMakeOfThemFirstHalf)
{
    checkRows(partOf(deviceAndNetworkForms(), 0, 2));
}

TEST(ExecAllowlistExecution, WordsAreJudgedByWhatTheShellAndTheKernelMakeOfThemSecondHalf)
{
    checkRows(partOf(deviceAndNetworkForms(), 1, 2));
}

TEST(ExecAllowlistExecution, DescriptorCopiesAreJudgedInTheShellsOrder)
{
    checkRows(descriptorOrderForms());
}

// An allowed program that runs another by name, in a folder the request picks: the app's PATH
// with an empty, "." or relative entry, or a folder that is the working folder again.
TEST(ExecAllowlistExecution, TheChildSearchesOnlyAbsoluteFolders)
{
    checkRows({
        { withPath(direct({ "{A}/report"_q }, "{O}"_q), ".:{A}:/usr/bin:/bin"_q), true, true },
        { withPath(direct({ "{A}/report"_q }, "{O}"_q), "{A}/sub::{A}:/usr/bin:/bin"_q), true, true },
        { withPath(direct({ "{A}/report"_q }, "{A}"_q), "../other:{A}:/usr/bin:/bin"_q), true, true },
        { withPath(direct({ "{A}/report"_q }, "{O}"_q), "/proc/self/cwd:{A}:/usr/bin:/bin"_q), true, true },
        { withPath(shell("{A}/report"_q, {}, "{O}"_q), ".:{A}:/usr/bin:/bin"_q), true, true },
        { withPath(shell("{A}/report && ok"_q, {}, "{O}"_q), ":{A}:/usr/bin:/bin"_q), true, true },
    });
}

TEST(ExecAllowlistExecution, FormsOutsideTheGrammarAreRefused)
{
    checkRows(refusedForms());
}

TEST(ExecAllowlistExecution, PlainCommandsStayAllowed)
{
    checkRows(allowedForms());
}

// Every name a request may set, all at once, with values that would load code if a program
// read one as a path, a command, a function or an option: each interpreter an allowlist may
// admit (bash, dash, python, perl, node where installed, and the loader under all of them)
// starts nothing outside, whether the names come as overrides or as env(1) assignments.
QList<Row> acceptedOverrideRows()
{
    const QStringList values { "{O}/evil"_q, "{O}"_q, "{O}/pybase"_q, "$({O}/evil)"_q, "() { {O}/evil; }"_q,
        "-r{O}/evil"_q, "{O}/evil:{O}/evil"_q };
    QStringList tools { "{A}/ok"_q, "{A}/bok"_q, "{A}/report"_q, "{A}/pytool"_q, "{A}/pltool"_q };
    if (QFileInfo::exists("/usr/bin/node"_q))
        tools.append("{A}/jstool"_q);
    QList<Row> rows;
    for (const QString &value : values) {
        ExecEnvironment all;
        QStringList assignments { "env"_q };
        for (const QString &key : HostEnvSecurityPolicy::acceptedOverrideKeys()) {
            all.insert(key, value);
            assignments.append(key + QLatin1Char('=') + value);
        }
        for (const QString &tool : std::as_const(tools)) {
            rows.append({ withEnv(direct({ tool }), all), true });
            rows.append({ direct(assignments + QStringList { tool }), true });
        }
    }
    return rows;
}

TEST(ExecAllowlistExecution, TheAcceptedOverridesLoadNothingFirstHalf)
{
    checkRows(partOf(acceptedOverrideRows(), 0, 2));
}

TEST(ExecAllowlistExecution, TheAcceptedOverridesLoadNothingSecondHalf)
{
    checkRows(partOf(acceptedOverrideRows(), 1, 2));
}

// The builtins and reserved words the two shells themselves report, each with a program of its
// name first on the path: none is resolved to that program, but the few harmless ones.
TEST(ExecAllowlistExecution, EveryBuiltinOfBothShellsIsKnown)
{
    QProcess bashList;
    bashList.start(QStringLiteral("bash"), { QStringLiteral("-c"), QStringLiteral("compgen -b; compgen -k") });
    ASSERT_TRUE(bashList.waitForFinished(30000));
    QStringList names = QString::fromUtf8(bashList.readAllStandardOutput()).split(QLatin1Char('\n'));
    // dash has no list of its own: it is asked about bash's names and every program name on the path.
    QStringList candidates = names;
    for (const QString folder : { "/usr/bin"_q, "/bin"_q, "/usr/sbin"_q })
        candidates += QDir(folder).entryList(QDir::Files | QDir::System);
    candidates += QStringList { "chdir"_q, "bltin"_q, "nlist"_q };
    QStringList script;
    for (const QString &name : std::as_const(candidates)) {
        if (!name.isEmpty()
            && std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; }))
            script.append(QStringLiteral("command -V %1 2>/dev/null").arg(name));
    }
    QProcess dashList;
    dashList.start(QStringLiteral("dash"), { QStringLiteral("-c"), script.join(QLatin1Char('\n')) });
    ASSERT_TRUE(dashList.waitForFinished(60000));
    for (const QString &line : QString::fromUtf8(dashList.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral(" shell builtin")) || line.contains(QStringLiteral(" shell keyword")))
            names.append(line.section(QLatin1Char(' '), 0, 0));
    }
    names.removeAll(QString());
    names.removeDuplicates();
    ASSERT_GT(names.size(), 40);

    QTemporaryDir folder;
    const QStringList harmless { "echo"_q, "printf"_q, "test"_q, "["_q, "true"_q, "false"_q, "pwd"_q, "kill"_q };
    const ExecEnvironment env { { "PATH"_q, folder.path() + ":/usr/bin:/bin"_q }, { "HOME"_q, folder.path() } };
    for (const QString &name : std::as_const(names)) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder.path() + QLatin1Char('/') + name;
        QFile program(path);
        if (program.open(QIODevice::WriteOnly)) {
            program.write("#!/bin/sh\n");
            program.close();
            program.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        for (const QString shellName : { "dash"_q, "bash"_q }) {
            const QList<ExecCommandResolution> resolved = ExecCommandResolution::resolveForAllowlist(
                { shellName, "-c"_q, name + " x"_q }, std::nullopt, folder.path(), env);
            const bool toTheFile = resolved.size() == 1 && resolved.first().resolvedPath == path;
            EXPECT_EQ(toTheFile, harmless.contains(name));
        }
    }
}

// What the fuzz target kept: every request it found that reaches new code, replayed through
// the same oracle, in four parts that run side by side.
void replayCorpusPart(int part, int parts)
{
    const QStringList missing = ShellOracle::missingTools();
    ASSERT_TRUE(missing.isEmpty()) << "missing: " << missing.join(QLatin1Char(' ')).toStdString();
    const QDir corpus(QStringLiteral(VANTREL_EXEC_ALLOWLIST_CORPUS));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_GT(files.size(), parts);
    ShellOracle oracle;
    for (qsizetype i = part; i < files.size(); i += parts) {
        QFile file(corpus.filePath(files.at(i)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const ShellRun &run : oracle.check(decodeFuzzInput(file.readAll()))) {
            SCOPED_TRACE((files.at(i) + QStringLiteral(": ") + run.describe()).toStdString());
            if (run.allowed) {
                EXPECT_TRUE(run.outside.isEmpty());
            }
        }
    }
}

TEST(ExecAllowlistExecution, FuzzCorpusFirstQuarter)
{
    replayCorpusPart(0, 4);
}

TEST(ExecAllowlistExecution, FuzzCorpusSecondQuarter)
{
    replayCorpusPart(1, 4);
}

TEST(ExecAllowlistExecution, FuzzCorpusThirdQuarter)
{
    replayCorpusPart(2, 4);
}

TEST(ExecAllowlistExecution, FuzzCorpusFourthQuarter)
{
    replayCorpusPart(3, 4);
}

} // namespace ExecAllowlistExecutionTests
} // namespace vantrel
