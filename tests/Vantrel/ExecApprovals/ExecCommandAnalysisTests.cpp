#include "Vantrel/ExecApprovals/ExecAllowlistMatcher.h"
#include "Vantrel/ExecApprovals/ExecApprovalEvaluation.h"
#include "Vantrel/ExecApprovals/ExecCommandResolution.h"
#include "Vantrel/ExecApprovals/ExecEventPayload.h"
#include "Vantrel/ExecApprovals/ExecShellGrammar.h"
#include "Vantrel/ExecApprovals/ExecShellWrapper.h"
#include "Vantrel/ExecApprovals/ExecSystemRunCommandValidator.h"
#include "Vantrel/ExecApprovals/HostEnvSanitizer.h"

#include "ExecShellOracle.h"
#include "ExecTestText.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

using namespace exectest;

// A search path holding executables "ls", "rm" and "git" ahead of the system's folders (where
// env and the shells are), so results do not depend on the machine.
struct Bin
{
    QTemporaryDir dir;
    ExecEnvironment env;
    Bin()
    {
        for (const char *name : { "ls", "rm", "git", "printf" }) {
            QFile file(dir.filePath(QLatin1String(name)));
            file.open(QIODevice::WriteOnly);
            file.write("#!/bin/sh\n");
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        env.insert(QStringLiteral("PATH"), dir.path() + QStringLiteral(":/usr/bin:/bin"));
    }
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
};

QStringList names(const QList<ExecCommandResolution> &resolutions)
{
    QStringList out;
    for (const ExecCommandResolution &r : resolutions)
        out.append(r.executableName);
    return out;
}

TEST(ExecShellWrapper, Detection)
{
    struct Case
    {
        QStringList argv;
        std::optional<QString> command;
    };
    const QList<Case> cases {
        { { "/bin/bash"_q, "-c"_q, "ls"_q }, QStringLiteral("ls") },
        { { "BASH"_q, "-lc"_q, "echo hi"_q }, QStringLiteral("echo hi") },
        { { "bash"_q, "-lc"_q, "  "_q }, std::nullopt },
        { { "bash"_q, "-x"_q, "-c"_q, "ls"_q }, std::nullopt },
        { { "C:\\Windows\\cmd.exe"_q, "/d"_q, "/C"_q, "dir"_q, "x"_q }, QStringLiteral("dir x") },
        { { "pwsh"_q, "-NoProfile"_q, "-COMMAND"_q, "Get-Item"_q }, QStringLiteral("Get-Item") },
        { { "pwsh"_q, "--"_q, "-command"_q, "x"_q }, std::nullopt },
        { { "env"_q, "A=1"_q, "-i"_q, "-u"_q, "X"_q, "--unset=Y"_q, "--"_q, "sh"_q, "-c"_q, "ls"_q },
            QStringLiteral("ls") },
        { { "env"_q, "-v"_q, "sh"_q, "-c"_q, "ls"_q }, std::nullopt },
        { { "env"_q, "env"_q, "env"_q, "sh"_q, "-c"_q, "ls"_q }, QStringLiteral("ls") },
        { { "env"_q, "env"_q, "env"_q, "env"_q, "sh"_q, "-c"_q, "ls"_q }, std::nullopt },
        { { "sh"_q }, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv.join(QLatin1Char(' ')).toStdString());
        const auto parsed = ExecShellWrapperParser::extract(c.argv, std::nullopt);
        EXPECT_EQ(parsed.isWrapper, c.command.has_value());
        EXPECT_EQ(parsed.command, c.command);
    }
    EXPECT_EQ(ExecShellWrapperParser::extract({ "sh"_q, "-c"_q, "ls"_q }, QStringLiteral("raw")).command, "raw"_q);
    EXPECT_FALSE(ExecEnvInvocationUnwrapper::unwrap({ "env"_q, "A=1"_q, "-i"_q }));
    EXPECT_FALSE(ExecEnvInvocationUnwrapper::unwrap({ "env"_q }));
    EXPECT_EQ(ExecEnvInvocationUnwrapper::unwrap({ "env"_q, "-"_q, "ls"_q }), QStringList { QStringLiteral("ls") });
    EXPECT_EQ(
        ExecEnvInvocationUnwrapper::unwrapDispatchWrappersForResolution({ "env"_q, "env"_q, "env"_q, "env"_q, "ls"_q }),
        QStringList { QStringLiteral("ls") });
}

TEST(ExecShellGrammar, ReadsOnlyWhatBothShellsReadAlike)
{
    struct Case
    {
        QString text;
        std::optional<int> commands;
    };
    const QList<Case> cases {
        { "ls && rm x"_q, 2 },
        { "ls | rm"_q, 2 },
        { "ls || rm"_q, 2 },
        { "ls; rm\nrm"_q, 3 },
        { "ls;"_q, 1 },
        { "ls |\n  rm\n\nrm"_q, 3 },
        { "ls\t-la\tx"_q, 1 },
        { "echo '$(rm)' '`x`' \"a 'b'\""_q, 1 },
        { "echo $HOME ${HOME} \"$HOME\" \"${HOME}/x\" a$HOME"_q, 1 },
        { "ls 2>&1 >out >>log <in 2> err >&2"_q, 1 },
        { "ls *.txt [ab] ! a=b ~/x %1 ^ @ , : é"_q, 1 },
        { "ls |& rm"_q, std::nullopt },
        { "ls\r\nrm"_q, std::nullopt },
        { "ls &"_q, std::nullopt },
        { "ls & rm"_q, std::nullopt },
        { "ls &>/dev/null"_q, std::nullopt },
        { "ls ;; rm"_q, std::nullopt },
        { "; ls"_q, std::nullopt },
        { "ls &&"_q, std::nullopt },
        { "| ls"_q, std::nullopt },
        { "echo $(rm x)"_q, std::nullopt },
        { "echo \"`rm`\""_q, std::nullopt },
        { "echo \"$(rm)\""_q, std::nullopt },
        { "echo $\\\n(rm)"_q, std::nullopt },
        { "diff <(ls) x"_q, std::nullopt },
        { "tee >(rm)"_q, std::nullopt },
        { "(ls)"_q, std::nullopt },
        { "{ ls; }"_q, std::nullopt },
        { "ls {a,b}"_q, std::nullopt },
        { "echo \"open"_q, std::nullopt },
        { "echo 'open"_q, std::nullopt },
        { "echo x\\"_q, std::nullopt },
        { "echo a \\\nb"_q, std::nullopt },
        { "echo a\\ b"_q, std::nullopt },
        { "echo \"a\\\"b\""_q, std::nullopt },
        { "ls # comment"_q, std::nullopt },
        { "ls a#b"_q, std::nullopt },
        { "echo $'x'"_q, std::nullopt },
        { "echo $\"x\""_q, std::nullopt },
        { "echo $1 $@ $? $$ $#"_q, std::nullopt },
        { "echo ${X:-y}"_q, std::nullopt },
        { "echo ${X@P} ${A[X]} ${!X} ${#X}"_q, std::nullopt },
        { "echo $[1] $((1))"_q, std::nullopt },
        { "cat <<EOF\nx\nEOF"_q, std::nullopt },
        { "cat <<<x"_q, std::nullopt },
        { "ls >|x"_q, std::nullopt },
        { "ls <>x"_q, std::nullopt },
        { "ls 2>&1x"_q, std::nullopt },
        { "ls 2>&10"_q, std::nullopt },
        { "ls 10>x"_q, std::nullopt },
        { "ls a>x"_q, std::nullopt },
        { "ls >"_q, std::nullopt },
        { ">x ls"_q, std::nullopt },
        { "ls\u000bx"_q, std::nullopt },
        { "ls\u00a0x"_q, std::nullopt },
        { "ls\u2028x"_q, std::nullopt },
        { "ls '\u200b'"_q, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto commands = ExecShellGrammar::parse(c.text);
        if (!c.commands) {
            EXPECT_FALSE(commands.has_value());
        } else {
            ASSERT_TRUE(commands.has_value());
            EXPECT_EQ(commands->size(), *c.commands);
        }
    }
    const auto words = ExecShellGrammar::parse("a 'b c'\"d $HOME\" *.txt \"*\" [x] ["_q);
    ASSERT_TRUE(words && words->size() == 1);
    const QList<ExecShellGrammar::Word> &w = words->first().words;
    ASSERT_EQ(w.size(), 6);
    EXPECT_TRUE(w.at(0).plain());
    EXPECT_EQ(w.at(1).value, "b cd $HOME"_q);
    EXPECT_TRUE(w.at(1).quoted && w.at(1).expands && !w.at(1).globs);
    EXPECT_TRUE(w.at(2).globs);
    EXPECT_TRUE(w.at(3).literal());
    EXPECT_TRUE(w.at(4).globs);
    EXPECT_TRUE(w.at(5).plain()); // a lone bracket matches itself
    // Where the shells put a home folder for "~", and where the analysis does not follow them.
    const auto tildes = ExecShellGrammar::parse("ls ~ ~sys/x ~/y \"~\"/z ~'a'/b ~a\"b\" a=~/c x~y ~$X"_q);
    ASSERT_TRUE(tildes && tildes->size() == 1);
    const QList<ExecShellGrammar::Word> &t = tildes->first().words;
    ASSERT_EQ(t.size(), 10);
    EXPECT_EQ(t.at(1).tildeUser, QString());
    EXPECT_EQ(t.at(2).tildeUser, "sys"_q);
    EXPECT_EQ(t.at(3).tildeUser, QString());
    for (qsizetype i : { 1, 2, 3 }) {
        EXPECT_TRUE(t.at(i).literal() && !t.at(i).verbatim() && !t.at(i).otherTilde) << i;
    }
    EXPECT_TRUE(t.at(4).verbatim()); // quoted: no expansion
    for (qsizetype i : { 5, 6, 7, 8, 9 }) {
        EXPECT_TRUE(!t.at(i).tildeUser && t.at(i).otherTilde) << i;
    }
    const auto redirected = ExecShellGrammar::parse("ls 2>&1 >> 'out file'"_q);
    ASSERT_TRUE(redirected && redirected->first().redirections.size() == 2);
    EXPECT_EQ(redirected->first().redirections.at(0).fd, 2);
    EXPECT_EQ(redirected->first().redirections.at(0).op, ">&"_q);
    EXPECT_EQ(redirected->first().redirections.at(1).target.value, "out file"_q);
}

TEST(ExecCommandResolution, ResolvesEveryCommandOfAChain)
{
    Bin bin;
    EXPECT_EQ(names(ExecCommandResolution::resolveForAllowlist(
                  { "sh"_q, "-c"_q, "ls && rm x"_q }, std::nullopt, {}, bin.env)),
        (QStringList { QStringLiteral("ls"), QStringLiteral("rm") }));
    EXPECT_TRUE(ExecCommandResolution::resolveForAllowlist({ "sh"_q, "-c"_q, "ls $(rm)"_q }, std::nullopt, {}, bin.env)
                    .isEmpty());
    const auto plain = ExecCommandResolution::resolveForAllowlist({ "ls"_q, "-la"_q }, std::nullopt, {}, bin.env);
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain.first().resolvedPath, bin.path("ls"));
    // The raw text only shows the command: when it names another program than the argument
    // list runs, nothing is resolved rather than the program that does not run.
    EXPECT_TRUE(
        ExecCommandResolution::resolveForAllowlist({ "ls"_q }, QStringLiteral("git status"), {}, bin.env).isEmpty());
    const auto raw = ExecCommandResolution::resolveForAllowlist(
        { "git"_q, "status"_q }, QStringLiteral("git status"), {}, bin.env);
    EXPECT_EQ(raw.first().executableName, QStringLiteral("git"));
    const auto viaEnv = ExecCommandResolution::resolveForAllowlist(
        { "sh"_q, "-c"_q, "env LANG=C git x"_q }, std::nullopt, {}, bin.env);
    EXPECT_EQ(viaEnv.first().resolvedPath, bin.path("git"));
    // An env invocation that cannot be parsed is not resolved as env either: env runs something.
    EXPECT_TRUE(
        ExecCommandResolution::resolveForAllowlist({ "env"_q, "-v"_q, "ls"_q }, std::nullopt, {}, bin.env).isEmpty());
    const auto throughEnv
        = ExecCommandResolution::resolveForAllowlist({ "env"_q, "TZ=UTC"_q, "ls"_q }, std::nullopt, {}, bin.env);
    EXPECT_EQ(throughEnv.first().resolvedPath, bin.path("ls"));
    // Only the names a request may set for a program: any other might make it load code.
    for (const char *assignment : { "A=1", "PERLLIB=/x", "PYTHONUSERBASE=/x", "PATH=/x" }) {
        EXPECT_TRUE(ExecCommandResolution::resolveForAllowlist(
            { "env"_q, QString::fromLatin1(assignment), "ls"_q }, std::nullopt, {}, bin.env)
                        .isEmpty())
            << assignment;
    }
    const auto missing = ExecCommandResolution::resolveForAllowlist({ "nope"_q }, std::nullopt, {}, bin.env);
    EXPECT_FALSE(missing.first().resolvedPath);
    EXPECT_EQ(missing.first().executableName, QStringLiteral("nope"));
    const auto relative = ExecCommandResolution::resolveForAllowlist(
        { "./run.sh"_q }, std::nullopt, QStringLiteral("/work/x"), bin.env);
    EXPECT_EQ(relative.first().resolvedPath, QStringLiteral("/work/x/run.sh")); // "." cleaned
    // "~" is the home folder where a shell expands it; run directly, nothing does.
    const auto home
        = ExecCommandResolution::resolveForAllowlist({ "sh"_q, "-c"_q, "~/bin/t"_q }, std::nullopt, {}, bin.env);
    EXPECT_EQ(home.first().resolvedPath, QDir::homePath() + "/bin/t"_q);
    EXPECT_TRUE(ExecCommandResolution::resolveForAllowlist({ "~/bin/t"_q }, std::nullopt, {}, bin.env).isEmpty());
    // "~name" is that user's home from the password database, as the shells look it up; the
    // analysis takes a tilde as the shells do, or not at all.
    const QString me = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    const QString myHome = QString::fromLocal8Bit(getpwuid(geteuid())->pw_dir);
    const auto named = ExecCommandResolution::resolveForAllowlist(
        { "sh"_q, "-c"_q, "~"_q + me + "/bin/t"_q }, std::nullopt, {}, bin.env);
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named.first().resolvedPath, myHome + "/bin/t"_q);
    for (const char *script : { "~nosuchuser4/bin/t", "~+/t", "~-/t", "~0/t", "~'x'/t", "~\"\"/t", "./a~/t" }) {
        EXPECT_TRUE(ExecCommandResolution::resolveForAllowlist(
            { "sh"_q, "-c"_q, QString::fromLatin1(script) }, std::nullopt, {}, bin.env)
                        .isEmpty())
            << script;
    }
    ExecEnvironment noHome = bin.env;
    noHome.insert("HOME"_q, QString());
    EXPECT_TRUE(ExecCommandResolution::resolveForAllowlist({ "sh"_q, "-c"_q, "~/bin/t"_q }, std::nullopt, {}, noHome)
                    .isEmpty());
    // What runs from /dev or /proc is a descriptor's content.
    for (const char *script : { "/dev/fd/3 3<x", "/proc/self/fd/3 3<x", "/var/run/../dev/fd/3 3<x", "./stdin" }) {
        EXPECT_TRUE(ExecCommandResolution::resolveForAllowlist(
            { "sh"_q, "-c"_q, QString::fromLatin1(script) }, std::nullopt, "/dev"_q, bin.env)
                        .isEmpty())
            << script;
    }
    EXPECT_TRUE(ExecCommandResolution::resolveForAllowlist({ "/dev/stdin"_q }, std::nullopt, {}, bin.env).isEmpty());
}

TEST(ExecCommandResolution, DotDotIsResolvedOrNeverMatched)
{
    Bin bin;
    const QString viaParent = bin.dir.path() + "/../"_q + QDir(bin.dir.path()).dirName() + "/ls"_q;
    const auto resolved = ExecCommandResolution::resolveExecutable(viaParent, {}, bin.env);
    EXPECT_EQ(resolved.resolvedPath, QFileInfo(bin.path("ls")).canonicalFilePath());
    const auto unknown = ExecCommandResolution::resolveExecutable("/nowhere/../bin/ls"_q, {}, bin.env);
    ExecAllowlistEntry all { QUuid::createUuid(), "/**"_q, {}, {}, {} };
    EXPECT_FALSE(ExecAllowlistMatcher::match({ all }, unknown));
}

TEST(ExecCommandFormatter, DisplayString)
{
    EXPECT_EQ(ExecCommandFormatter::displayString({ "echo"_q, "a b"_q, ""_q, "say \"hi\""_q, "it's\\"_q }),
        "echo \"a b\" \"\" \"say \\\"hi\\\"\" it's\\"_q);
}

TEST(ExecAllowlistMatcher, Globs)
{
    struct Case
    {
        QString pattern;
        QString target;
        bool matches;
    };
    const QList<Case> cases {
        { "/usr/bin/*"_q, "/usr/bin/git"_q, true },
        { "/usr/bin/*"_q, "/usr/bin/sub/git"_q, false },
        { "/usr/**"_q, "/usr/bin/sub/git"_q, true },
        { "/usr/bin/gi?"_q, "/usr/bin/git"_q, true },
        { "/usr?bin/git"_q, "/usr/bin/git"_q, true },
        { "/USR/BIN/GIT"_q, "/usr/bin/git"_q, false }, // letter case is kept, as by the file system
        { "/usr/bin/git"_q, "/usr/bin/GIT"_q, false },
        { "/opt/a+b(c).d"_q, "/opt/a+b(c).d"_q, true },
        { "/opt/a+b"_q, "/opt/aab"_q, false },
        { "~/bin/*"_q, QDir::homePath() + "/bin/tool"_q, true },
        // A backslash is a byte of a Linux file name: no separator, in patterns or in targets.
        { "C:\\\\tools\\\\x.exe"_q, "C:/tools/x.exe"_q, false },
        { "/a/b/**"_q, "/a/b\\\\c/x"_q, false },
        { "/a/b\\\\c/x"_q, "/a/b\\\\c/x"_q, true },
        { "/**"_q, "/a\nb"_q, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.pattern + QStringLiteral(" ~ ") + c.target).toStdString());
        EXPECT_EQ(ExecAllowlistMatcher::matches(c.pattern, c.target), c.matches);
    }
    ExecAllowlistEntry bare { QUuid::createUuid(), "git"_q, {}, {}, {} };
    ExecAllowlistEntry first { QUuid::createUuid(), "/usr/bin/*"_q, {}, {}, {} };
    ExecAllowlistEntry second { QUuid::createUuid(), "/usr/bin/git"_q, {}, {}, {} };
    ExecCommandResolution git { "git"_q, QStringLiteral("/usr/bin/git"), "git"_q, {} };
    ExecCommandResolution rm { "rm"_q, QStringLiteral("/bin/rm"), "rm"_q, {} };
    EXPECT_FALSE(ExecAllowlistMatcher::match({ bare }, git));
    EXPECT_EQ(ExecAllowlistMatcher::match({ first, second }, git)->id, first.id);
    EXPECT_TRUE(ExecAllowlistMatcher::matchAll({ first }, { git, rm }).isEmpty());
    EXPECT_EQ(ExecAllowlistMatcher::matchAll({ first }, { git, git }).size(), 2);
    // A program in a folder whose name holds a backslash is never matched, even by a pattern
    // that would take the byte literally.
    ExecCommandResolution slashed { "./ok"_q, QStringLiteral("/a/b\\\\c/ok"), "ok"_q, {} };
    ExecAllowlistEntry everything { QUuid::createUuid(), "/a/**"_q, {}, {}, {} };
    EXPECT_FALSE(ExecAllowlistMatcher::match({ everything }, slashed));
    ExecCommandResolution unresolved { "./tool"_q, std::nullopt, "./tool"_q, {} };
    ExecAllowlistEntry relative { QUuid::createUuid(), "./tool"_q, {}, {}, {} };
    EXPECT_TRUE(ExecAllowlistMatcher::match({ relative }, unresolved));
}

ExecApprovalsResolved policy(
    ExecSecurity security, ExecAsk ask, QList<ExecAllowlistEntry> allowlist = {}, bool autoAllowSkills = false)
{
    ExecApprovalsResolved p;
    p.agent.security = security;
    p.agent.ask = ask;
    p.agent.autoAllowSkills = autoAllowSkills;
    p.allowlist = std::move(allowlist);
    return p;
}

// Only a text whose redirections write nowhere is analysable: a file it writes may be what an
// allowed program runs or loads later, whatever its name. Reads and copies of descriptors stay.
TEST(ExecApprovalEvaluationPipeline, RedirectionsThatWriteFilesAreNotAnalysable)
{
    Bin bin;
    QTemporaryDir work;
    const ExecAllowlistEntry ls { QUuid::createUuid(), bin.path("ls"), {}, {}, {} };
    struct Case
    {
        QString script;
        bool analysable;
    };
    const QList<Case> cases {
        { "ls > /dev/null"_q, true },
        { "ls >> /dev/null 2>/dev/null"_q, true },
        { "ls 2>&1 >&2"_q, true },
        { "ls 2>/dev/stdout >/dev/stderr"_q, true },
        { "ls > \"/dev/null\""_q, true },
        { "ls < /etc/hostname"_q, true },
        { QStringLiteral("ls 9< ") + work.path(), true },
        { QStringLiteral("ls > ") + work.path() + "/out"_q, false },
        { "ls >> out"_q, false },
        { "ls 2> err"_q, false },
        { "ls 9> x"_q, false },
        { QStringLiteral("ls > ") + bin.path("ls"), false },
        { "ls > /dev/null/x"_q, false },
        { "ls > /dev/tty"_q, false },
        { "ls > /dev/fd/1"_q, false },
        { "ls > /proc/self/fd/1"_q, false },
        { "ls > $HOME/x"_q, false },
        { "ls > *.txt"_q, false },
        { "ls > ~/x"_q, false },
        // What a descriptor holds is reopened for writing: not after a file was opened to read.
        { "ls 1< x > /dev/stdout"_q, false },
        { "ls 9< x >&9 2> /dev/stderr"_q, false },
        { "ls < x 2> /dev/stderr"_q, false },
        { "ls < x > /dev/null"_q, true },
        // Forms the grammar never reads.
        { "ls >| x"_q, false },
        { "ls <> x"_q, false },
        { "ls &> x"_q, false },
        { "ls >& x"_q, false },
        { "ls {fd}> x"_q, false },
        { "ls &>> x"_q, false },
    };
    const ExecApprovalsResolved allowlisted = policy(ExecSecurity::allowlist, ExecAsk::off, { ls }, true);
    ExecSkillTrustIndex trust;
    trust[QStringLiteral("ls")].insert(bin.path("ls"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        ExecApprovalEvaluationPipeline::Inputs inputs { { "sh"_q, "-c"_q, c.script }, std::nullopt, work.path(),
            std::nullopt, std::nullopt };
        const ExecApprovalEvaluation e = ExecApprovalEvaluationPipeline::assemble(inputs, allowlisted, trust, bin.env);
        EXPECT_EQ(!e.allowlistResolutions.isEmpty(), c.analysable);
        // Neither an allowlist match nor the skills' trust approves it unseen.
        EXPECT_EQ(e.allowlistSatisfied, c.analysable);
        EXPECT_EQ(e.skillAllow, c.analysable);
    }
}

// A redirection reaches no network in any spelling bash reads or the kernel resolves, its
// target counts as the shell makes it, and a descriptor the text opened on anything but a file
// or /dev/null is not copied to a write.
TEST(ExecApprovalEvaluationPipeline, RedirectionsReachNoNetworkAndAreJudgedAsTheyRun)
{
    Bin bin;
    QTemporaryDir work;
    QFile file(work.filePath("file"_q));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(work.filePath("fifo"_q)).constData(), 0600), 0);
    const QString devUser = userWithHome("/dev");
    ASSERT_FALSE(devUser.isEmpty());
    struct Case
    {
        QString script;
        bool analysable;
    };
    const QList<Case> cases {
        { "ls 0</dev/tcp/127.0.0.1/9 1>&0"_q, false },
        { "ls </dev/tcp/127.0.0.1/9"_q, false },
        { "ls 9<'/dev/udp/127.0.0.1/9'"_q, false },
        { "ls < /dev//tcp/127.0.0.1/9"_q, false },
        { "ls < /dev/./tcp/127.0.0.1/9"_q, false },
        { "ls < /var/run/../dev/tcp/127.0.0.1/9"_q, false },
        { "ls < /run/shm/../udp/127.0.0.1/9"_q, false },
        { "ls < ~"_q + devUser + "/tcp/127.0.0.1/9"_q, false },
        { "ls < ../tcp/127.0.0.1/9"_q, false }, // from /dev/shm
        { "ls < $X"_q, false },
        { "ls < \"$HOME/x\""_q, false },
        { "ls < *.txt"_q, false },
        { "ls < ~nosuchuser4/x"_q, false },
        { "ls < ~'x'/file"_q, false },
        { "ls 9< fifo >&9"_q, false },
        { "ls 0< /dev/tty 1>&0"_q, false },
        { "ls 0< . 2>&0"_q, false },
        { "ls 3< /dev/stdin >&3"_q, false },
        { "ls 0< file 1>&0"_q, true },
        { "ls 0< /dev/null 1>&0"_q, true },
        { "ls 9< fifo"_q, true },
        { "ls < ~"_q + devUser + "/null 2> ~"_q + devUser + "/null"_q, true },
        { "ls < /dev/tty"_q, true },
        { "ls 1>&2 < file"_q, true },
        // Left to right: a copy is of what the descriptor holds at that point.
        { "ls 3< /dev/tty >&3 3< file"_q, false },
        { "ls 3< fifo 2>&3 3< /dev/null"_q, false },
        { "ls 3< /dev/tty 4>&3 3< file >&4"_q, false },
        { "ls 3< file >&3 3< /dev/tty"_q, true },
        { "ls 3< file 4>&3 3< fifo >&4"_q, true },
        { "ls 3< /dev/null >&3 3< /dev/tty 2>&1"_q, true },
    };
    const ExecAllowlistEntry ls { QUuid::createUuid(), bin.path("ls"), {}, {}, {} };
    const ExecApprovalsResolved allowlisted = policy(ExecSecurity::allowlist, ExecAsk::off, { ls });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        const QString folder = c.script.contains("../tcp"_q) ? "/dev/shm"_q : work.path();
        ExecApprovalEvaluationPipeline::Inputs inputs { { "sh"_q, "-c"_q, c.script }, std::nullopt, folder,
            std::nullopt, std::nullopt };
        const ExecApprovalEvaluation e
            = ExecApprovalEvaluationPipeline::assemble(inputs, allowlisted, std::nullopt, bin.env);
        EXPECT_EQ(!e.allowlistResolutions.isEmpty(), c.analysable);
        EXPECT_EQ(e.allowlistSatisfied, c.analysable);
    }
}

// A shell takes command text through many options: only "-c" alone is read, a script file is
// a program, and everything else is not analysable, directly or inside a script.
TEST(ExecCommandResolution, ShellsReadCommandTextOnlyAsTheAnalysisReadsIt)
{
    Bin bin;
    struct Case
    {
        QStringList argv;
        bool analysable;
    };
    const QList<Case> cases {
        { { "bash"_q, "-c"_q, "ls"_q }, true }, { { "bash"_q, "build.sh"_q }, true },
        { { "sh"_q, "-c"_q, "bash build.sh"_q }, true }, { { "bash"_q }, false }, // reads its input
        { { "bash"_q, "-e"_q, "-c"_q, "ls"_q }, false }, { { "bash"_q, "-ec"_q, "ls"_q }, false },
        { { "dash"_q, "-o"_q, "errexit"_q, "-c"_q, "ls"_q }, false },
        { { "bash"_q, "--norc"_q, "-c"_q, "ls"_q }, false }, { { "bash"_q, "+x"_q, "build.sh"_q }, false },
        { { "bash"_q, "-s"_q }, false }, { { "bash"_q, " build.sh"_q }, false },
        { { "env"_q, "env"_q, "env"_q, "env"_q, "bash"_q, "-c"_q, "ls"_q }, false },
        { { "sh"_q, "-c"_q, "bash -c ls"_q }, false }, { { "sh"_q, "-c"_q, "sh -ec ls"_q }, false },
        { { "sh"_q, "-c"_q, "env bash -c ls"_q }, false }, { { "sh"_q, "-c"_q, "bash \"$X\""_q }, false },
        { { "sh"_q, "-c"_q, "bash"_q }, false },
        // A descriptor's content is no script file: the text could fill it.
        { { "bash"_q, "/dev/stdin"_q }, false }, { { "sh"_q, "-c"_q, "ls | bash /dev/stdin"_q }, false },
        { { "sh"_q, "-c"_q, "ls | sh /proc/self/fd/0"_q }, false }, { { "bash"_q, "/dev/fd/0"_q }, false },
        { { "bash"_q, "/dev/../dev/stdin"_q }, false }, { { "bash"_q, "/proc"_q }, false },
        { { "bash"_q, "dev/build.sh"_q }, true }, // a folder of that name elsewhere
    };
    QDir(bin.dir.path()).mkpath("dev"_q);
    for (const char *name : { "build.sh", "dev/build.sh" }) {
        QFile script(bin.dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(!ExecCommandResolution::resolveForAllowlist(c.argv, std::nullopt, bin.dir.path(), bin.env).isEmpty(),
            c.analysable);
    }
}

// A shell's script file counts where the shell and the kernel find it: an existing regular
// file, reached from the run's folder with each link followed where it stands, never in /dev
// or /proc; and it is resolved like a program, so the allowlist must cover it too.
TEST(ExecCommandResolution, AShellsScriptIsAFileTheAllowlistCovers)
{
    Bin bin;
    QTemporaryDir home;
    const QString devUser = userWithHome("/dev");
    const QString rootUser = userWithHome("/");
    ASSERT_FALSE(devUser.isEmpty() || rootUser.isEmpty());
    const QDir dir(bin.dir.path());
    dir.mkpath("folder"_q);
    dir.mkpath("~"_q);
    for (const QString &name : QStringList { "build.sh"_q, "~/build.sh"_q, home.filePath("home.sh"_q) }) {
        QFile script(dir.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(bin.dir.filePath("fifo"_q)).constData(), 0600), 0);
    QFile::link(bin.dir.filePath("build.sh"_q), bin.dir.filePath("link.sh"_q));
    QFile::link("/dev/stdin"_q, bin.dir.filePath("stdin.sh"_q));
    QFile::link("/run/shm"_q, bin.dir.filePath("shm"_q));
    ExecEnvironment env = bin.env;
    env.insert("HOME"_q, home.path());
    struct Case
    {
        QStringList argv;
        std::optional<QString> cwd; // none: the scripts' folder
        bool analysable;
    };
    const QString tilde = "~"_q + devUser;
    const QList<Case> cases {
        { { "bash"_q, "build.sh"_q }, {}, true },
        { { "bash"_q, "link.sh"_q }, {}, true },
        { { "sh"_q, "-c"_q, "bash ~/home.sh"_q }, {}, true },
        { { "sh"_q, "-c"_q, "bash \"~\"/build.sh"_q }, {}, true },
        { { "sh"_q, "-c"_q, "bash '~/build.sh'"_q }, {}, true },
        { { "bash"_q, "~/build.sh"_q }, {}, true }, // run directly: no shell replaces the tilde
        { { "bash"_q, "~/home.sh"_q }, {}, false },
        { { "sh"_q, "-c"_q, "bash ~/build.sh"_q }, {}, false },
        { { "sh"_q, "-c"_q, "ls | bash "_q + tilde + "/stdin"_q }, {}, false },
        { { "sh"_q, "-c"_q, "ls | bash ~"_q + rootUser + "/dev/stdin"_q }, {}, false },
        { { "sh"_q, "-c"_q, "ls | bash ~nosuchuser4/build.sh"_q }, {}, false },
        { { "sh"_q, "-c"_q, "ls | bash /var/run/../dev/stdin"_q }, {}, false },
        { { "sh"_q, "-c"_q, "ls | bash /run/shm/../stdin"_q }, {}, false },
        { { "sh"_q, "-c"_q, "ls | bash shm/../stdin"_q }, {}, false },
        { { "sh"_q, "-c"_q, "ls | bash ../proc/self/fd/0"_q }, "/var/run"_q, false },
        { { "bash"_q, "../dev/stdin"_q }, "/var/run"_q, false },
        { { "bash"_q, "stdin"_q }, "/dev"_q, false },
        { { "bash"_q, "stdin.sh"_q }, {}, false },
        { { "bash"_q, "fifo"_q }, {}, false },
        { { "bash"_q, "folder"_q }, {}, false },
        { { "bash"_q, "missing.sh"_q }, {}, false },
        { { "sh"_q, "-c"_q, "bash build.sh$X"_q }, {}, false },
        { { "sh"_q, "-c"_q, "bash build.s?"_q }, {}, false },
        { { "sh"_q, "-c"_q, "bash a=~/build.sh"_q }, {}, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv.join(QLatin1Char(' ')).toStdString());
        const QList<ExecCommandResolution> resolved
            = ExecCommandResolution::resolveForAllowlist(c.argv, std::nullopt, c.cwd.value_or(bin.dir.path()), env);
        EXPECT_EQ(!resolved.isEmpty(), c.analysable);
    }
    // The script is the shell's second resolution: the shell alone covers nothing.
    const QList<ExecCommandResolution> resolved
        = ExecCommandResolution::resolveForAllowlist({ "bash"_q, "build.sh"_q }, std::nullopt, bin.dir.path(), env);
    ASSERT_EQ(resolved.size(), 2);
    EXPECT_EQ(resolved.at(1).resolvedPath, bin.dir.filePath("build.sh"_q));
    EXPECT_EQ(resolved.at(1).executableName, "build.sh"_q);
    const ExecAllowlistEntry shell { QUuid::createUuid(), *resolved.at(0).resolvedPath, {}, {}, {} };
    const ExecAllowlistEntry script { QUuid::createUuid(), bin.dir.filePath("*.sh"_q), {}, {}, {} };
    EXPECT_TRUE(ExecAllowlistMatcher::matchAll({ shell }, resolved).isEmpty());
    EXPECT_EQ(ExecAllowlistMatcher::matchAll({ shell, script }, resolved).size(), 2);
}

// Every field of a request reaches the runner as the bytes checked, on both roads.
TEST(ExecSystemRunCommandValidator, EveryFieldOfTheRequestIsChecked)
{
    using namespace ExecSystemRunCommandValidator;
    const QString nul = "a\0b"_q;
    const QString broken = QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b");
    struct Case
    {
        QStringList command;
        std::optional<QString> cwd;
        std::optional<QMap<QString, QString>> env;
        std::optional<QString> message;
    };
    const QList<Case> cases {
        { { "ls"_q }, "/tmp"_q, QMap<QString, QString> { { "LANG"_q, "C"_q }, { " TERM "_q, "x"_q } }, std::nullopt },
        { { "ls"_q }, std::nullopt, QMap<QString, QString> { { "BASH_ENV=/x"_q, "1"_q } },
            "INVALID_REQUEST: env keys must be variable names"_q },
        { { "ls"_q }, std::nullopt, QMap<QString, QString> { { "A B"_q, "1"_q } },
            "INVALID_REQUEST: env keys must be variable names"_q },
        { { "ls"_q }, std::nullopt, QMap<QString, QString> { { "1A"_q, "1"_q } },
            "INVALID_REQUEST: env keys must be variable names"_q },
        { { "ls"_q }, std::nullopt, QMap<QString, QString> { { "LANG"_q, nul } },
            "INVALID_REQUEST: env holds a NUL or an invalid character"_q },
        { { "ls"_q }, std::nullopt, QMap<QString, QString> { { broken, "1"_q } },
            "INVALID_REQUEST: env holds a NUL or an invalid character"_q },
        { { "ls"_q }, nul, std::nullopt, "INVALID_REQUEST: cwd holds a NUL or an invalid character"_q },
        { { "ls"_q }, broken, std::nullopt, "INVALID_REQUEST: cwd holds a NUL or an invalid character"_q },
        { { "ls"_q, nul }, std::nullopt, std::nullopt,
            "INVALID_REQUEST: command holds a NUL or an invalid character"_q },
        { { broken }, std::nullopt, std::nullopt, "INVALID_REQUEST: command holds a NUL or an invalid character"_q },
    };
    for (const Case &c : cases) {
        const ValidationResult result = validate(c.command, std::nullopt, c.cwd, c.env);
        const auto *invalid = std::get_if<Invalid>(&result);
        EXPECT_EQ(invalid ? std::optional(invalid->message) : std::nullopt, c.message)
            << c.command.join(QLatin1Char(' ')).toStdString();
    }
    // The socket's road: the same check before anything is evaluated.
    ExecHostRequest request;
    request.command = { "ls"_q };
    request.env = ExecEnvironment { { "PATH=/evil:/usr/bin"_q, "x"_q } };
    EXPECT_EQ(std::get<ExecHostError>(ExecHostRequestEvaluator::validateRequest(request)).message,
        "INVALID_REQUEST: env keys must be variable names"_q);
}

TEST(HostEnvSanitizer, CleansInheritedAndOverrides)
{
    const ExecEnvironment inherited { { "PATH"_q, "/usr/bin"_q }, { "HOME"_q, "/home/a"_q },
        { "LD_PRELOAD"_q, "x.so"_q }, { "DYLD_X"_q, "1"_q }, { "BASH_FUNC_f%%"_q, "() {}"_q },
        { "NODE_OPTIONS"_q, "--require x"_q }, { "GIT_CONFIG_A"_q, "1"_q }, { "FOO"_q, "old"_q } };
    const ExecEnvironment plain = HostEnvSanitizer::sanitizeUnattended(std::nullopt, false, inherited);
    EXPECT_FALSE(plain.contains("LD_PRELOAD"_q));
    EXPECT_FALSE(plain.contains("DYLD_X"_q));
    EXPECT_FALSE(plain.contains("BASH_FUNC_f%%"_q));
    EXPECT_FALSE(plain.contains("NODE_OPTIONS"_q));
    EXPECT_TRUE(plain.contains("HOME"_q));
    EXPECT_TRUE(plain.contains("GIT_CONFIG_A"_q));
    const ExecEnvironment overrides { { "path"_q, "/evil"_q }, { "HOME"_q, "/x"_q }, { "EDITOR"_q, "vi"_q },
        { "GIT_CONFIG_B"_q, "1"_q }, { "NPM_CONFIG_C"_q, "1"_q }, { "FOO"_q, "new"_q }, { "  "_q, "blank"_q },
        { "LANG"_q, "C"_q }, { " term "_q, "xterm"_q }, { "NO_COLOR"_q, "1"_q } };
    const ExecEnvironment direct = HostEnvSanitizer::sanitizeUnattended(overrides, false, inherited);
    EXPECT_EQ(direct.value("PATH"_q), QStringLiteral("/usr/bin"));
    EXPECT_FALSE(direct.contains("path"_q));
    EXPECT_EQ(direct.value("HOME"_q), QStringLiteral("/home/a"));
    EXPECT_FALSE(direct.contains("EDITOR"_q));
    EXPECT_FALSE(direct.contains("GIT_CONFIG_B"_q));
    EXPECT_FALSE(direct.contains("NPM_CONFIG_C"_q));
    // Only the names known to load nothing: an ordinary variable may be one some program reads
    // as code, and the request's key must be a variable name.
    EXPECT_EQ(direct.value("FOO"_q), QStringLiteral("old"));
    EXPECT_EQ(direct.value("LANG"_q), QStringLiteral("C"));
    EXPECT_EQ(direct.value("term"_q), QStringLiteral("xterm"));
    EXPECT_FALSE(direct.contains("  "_q));
    const ExecEnvironment tricky { { "BASH_ENV=/x"_q, "1"_q }, { "TZ"_q, "a\0b"_q }, { "PERLLIB"_q, "/x"_q },
        { "PYTHONUSERBASE"_q, "/x"_q }, { "TZ "_q, "UTC"_q } };
    const ExecEnvironment cleaned = HostEnvSanitizer::sanitizeUnattended(tricky, false, inherited);
    EXPECT_EQ(cleaned.keys(), plain.keys() + QStringList { "TZ"_q });
    EXPECT_EQ(cleaned.value("TZ"_q), "UTC"_q);
    // The inherited PATH keeps only its search folders, whoever decides.
    ExecEnvironment relative = inherited;
    relative.insert("PATH"_q, ".::/usr/bin:bin:../x:/proc/self/cwd:/var/run/../dev/fd:~/bin:/bin:"_q);
    EXPECT_EQ(HostEnvSanitizer::sanitizeUnattended(std::nullopt, false, relative).value("PATH"_q), "/usr/bin:/bin"_q);
    EXPECT_EQ(HostEnvSanitizer::sanitize(std::nullopt, true, relative).value("PATH"_q), "/usr/bin:/bin"_q);
    relative.insert("PATH"_q, ".:"_q);
    EXPECT_FALSE(HostEnvSanitizer::sanitize(std::nullopt, false, relative).contains("PATH"_q));
    const ExecEnvironment shell = HostEnvSanitizer::sanitizeUnattended(overrides, true, inherited);
    EXPECT_EQ(shell.value("FOO"_q), QStringLiteral("old"));
    EXPECT_EQ(shell.value("LANG"_q), QStringLiteral("C"));
    EXPECT_EQ(shell.value("NO_COLOR"_q), QStringLiteral("1"));
    EXPECT_EQ(shell.value("term"_q), QStringLiteral("xterm"));
}

TEST(ExecSystemRunCommandValidator, RawCommandMustAgree)
{
    using namespace ExecSystemRunCommandValidator;
    auto display = [](const QStringList &argv, std::optional<QString> raw) -> std::optional<QString> {
        const ValidationResult result = resolve(argv, raw);
        if (const auto *ok = std::get_if<Ok>(&result))
            return ok->displayCommand;
        EXPECT_EQ(
            std::get<Invalid>(result).message, QStringLiteral("INVALID_REQUEST: rawCommand does not match command"));
        return std::nullopt;
    };
    EXPECT_EQ(display({ "sh"_q, "-c"_q, "ls -la"_q }, QStringLiteral("  ls -la ")), QStringLiteral("ls -la"));
    EXPECT_EQ(display({ "sh"_q, "-c"_q, "ls -la"_q }, std::nullopt), QStringLiteral("ls -la"));
    EXPECT_FALSE(display({ "sh"_q, "-c"_q, "ls -la"_q }, QStringLiteral("rm -rf /")));
    EXPECT_EQ(display({ "ls"_q, "a b"_q }, QStringLiteral("ls \"a b\"")), "ls \"a b\""_q);
    EXPECT_FALSE(display({ "ls"_q, "-la"_q }, QStringLiteral("ls  -la")));
    EXPECT_EQ(display({ "env"_q, "A=1"_q, "sh"_q, "-c"_q, "ls"_q }, std::nullopt), QStringLiteral("env A=1 sh -c ls"));
    EXPECT_EQ(display({ "env"_q, "sh"_q, "-c"_q, "ls"_q }, std::nullopt), QStringLiteral("ls"));
    EXPECT_EQ(display({ "sh"_q, "-c"_q, "ls"_q, "extra"_q }, std::nullopt), QStringLiteral("sh -c ls extra"));
    EXPECT_EQ(display({ "sh"_q, "-c"_q, "ls"_q, " "_q }, std::nullopt), QStringLiteral("ls"));
    EXPECT_EQ(display({ "busybox"_q, "--"_q, "env"_q, "A=1"_q }, std::nullopt), QStringLiteral("busybox -- env A=1"));
    EXPECT_EQ(display({ "busybox"_q, "env"_q, "A=1"_q, "sh"_q, "-c"_q, "ls"_q }, std::nullopt),
        QStringLiteral("busybox env A=1 sh -c ls"));
    EXPECT_EQ(display({ "bash"_q, "-x"_q, "-c"_q, "ls"_q }, std::nullopt), QStringLiteral("bash -x -c ls"));
}

TEST(ExecHostRequestEvaluator, Outcomes)
{
    Bin bin;
    using namespace ExecHostPolicyDecision;
    ExecApprovalEvaluationPipeline::Inputs chain { { "sh"_q, "-c"_q, "ls && rm x"_q }, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt };
    const ExecAllowlistEntry lsOnly { QUuid::createUuid(), bin.path("ls"), {}, {}, {} };
    const ExecAllowlistEntry all { QUuid::createUuid(), bin.dir.path() + "/*"_q, {}, {}, {} };
    auto decide = [&](const ExecApprovalsResolved &p, std::optional<ExecApprovalDecision> d,
                      std::optional<ExecSkillTrustIndex> trust = std::nullopt) {
        return ExecHostRequestEvaluator::evaluate(
            ExecApprovalEvaluationPipeline::assemble(chain, p, trust, bin.env), d);
    };
    EXPECT_TRUE(std::holds_alternative<Deny>(
        decide(policy(ExecSecurity::deny, ExecAsk::off), ExecApprovalDecision::allowAlways)));
    EXPECT_TRUE(
        std::holds_alternative<RequiresPrompt>(decide(policy(ExecSecurity::allowlist, ExecAsk::always, { all }), {})));
    EXPECT_TRUE(std::holds_alternative<Allow>(decide(policy(ExecSecurity::allowlist, ExecAsk::off, { all }), {})));
    EXPECT_TRUE(std::holds_alternative<RequiresPrompt>(
        decide(policy(ExecSecurity::allowlist, ExecAsk::onMiss, { lsOnly }), {})));
    const auto miss = decide(policy(ExecSecurity::allowlist, ExecAsk::off, { lsOnly }), {});
    ASSERT_TRUE(std::holds_alternative<Deny>(miss));
    EXPECT_EQ(std::get<Deny>(miss).error.message, QStringLiteral("SYSTEM_RUN_DENIED: allowlist miss"));
    const auto once
        = decide(policy(ExecSecurity::allowlist, ExecAsk::off, { lsOnly }), ExecApprovalDecision::allowOnce);
    ASSERT_TRUE(std::holds_alternative<Allow>(once));
    EXPECT_TRUE(std::get<Allow>(once).approvedByAsk);
    EXPECT_TRUE(std::holds_alternative<Allow>(decide(policy(ExecSecurity::full, ExecAsk::onMiss), {})));
    const auto denied = decide(policy(ExecSecurity::full, ExecAsk::onMiss), ExecApprovalDecision::deny);
    EXPECT_EQ(std::get<Deny>(denied).error.reason, QStringLiteral("user-denied"));

    ExecSkillTrustIndex trust;
    trust[QStringLiteral("ls")].insert(bin.path("ls"));
    trust[QStringLiteral("rm")].insert(bin.path("rm"));
    EXPECT_TRUE(
        std::holds_alternative<Allow>(decide(policy(ExecSecurity::allowlist, ExecAsk::off, {}, true), {}, trust)));
    trust["rm"_q] = { QStringLiteral("/elsewhere/rm") };
    EXPECT_TRUE(
        std::holds_alternative<Deny>(decide(policy(ExecSecurity::allowlist, ExecAsk::off, {}, true), {}, trust)));

    ExecHostRequest empty;
    EXPECT_EQ(std::get<ExecHostError>(ExecHostRequestEvaluator::validateRequest(empty)).message,
        QStringLiteral("command required"));
    // Only blank words: nothing to run and nothing to show, refused as no command.
    ExecHostRequest blank;
    blank.command = { " "_q, ""_q };
    const ExecHostError blankError = std::get<ExecHostError>(ExecHostRequestEvaluator::validateRequest(blank));
    EXPECT_EQ(blankError.message, QStringLiteral("INVALID_REQUEST: command required"));
    EXPECT_EQ(blankError.reason, QStringLiteral("invalid"));
}

TEST(ExecEventPayload, TruncatesFromTheFront)
{
    EXPECT_FALSE(ExecEventPayload::truncateOutput(" \n "_q, 10));
    EXPECT_EQ(ExecEventPayload::truncateOutput(QString(20, QLatin1Char('a')), 20), QString(20, QLatin1Char('a')));
    EXPECT_EQ(ExecEventPayload::truncateOutput("b"_q + QString(20, QLatin1Char('a')), 20),
        "... (truncated) "_q + QString(20, QLatin1Char('a')));
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
    EXPECT_EQ(ExecEventPayload::truncateOutput("x"_q + thumb, 1), "... (truncated) "_q + thumb);
    ExecEventPayload started { "main"_q, "run"_q, "node"_q, QStringLiteral("ls"), {}, {}, {}, {}, {} };
    EXPECT_EQ(started.toJson().keys(),
        (QStringList { QStringLiteral("command"), QStringLiteral("host"), QStringLiteral("runId"),
            QStringLiteral("sessionKey") }));
}

} // namespace
} // namespace vantrel
