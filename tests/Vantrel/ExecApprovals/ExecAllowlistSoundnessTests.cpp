// Commands that a folder allowlist must not wave through, and commands it must keep allowing.
// Every row goes through the evaluation that both the node's "system.run" and the approvals
// socket's executor use: the raw-command check, then the pipeline over the approvals file
// (environment, resolution, allowlist), then the policy decision.

#include "Vantrel/ExecApprovals/ExecApprovalEvaluation.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovals/ExecSystemRunCommandValidator.h"

#include "ExecTestText.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace exectest;

struct Row
{
    QStringList argv; // "{A}" stands for the allowed folder, "{O}" for a folder outside it,
                      // "{AU}" for the allowed folder's path with its name in capitals
    bool allowed;
    ExecEnvironment overrides = {};
};

// The allowed folder holds programs named like shell builtins too, as some distributions ship
// them ("cd", "command"), so that only the analysis, not a missing file, keeps them out.
struct SoundnessFixture
{
    test::IsolatedEnvironment env;
    QString allowed = env.path(QStringLiteral("allowed"));
    QString outside = env.path(QStringLiteral("other"));
    QByteArray savedPath = qgetenv("PATH");

    SoundnessFixture()
    {
        for (const QString &name : QStringList { "ok"_q, "python3"_q, "cd"_q, "command"_q, "sub/tool"_q })
            makeProgram(allowed + QLatin1Char('/') + name);
        makeProgram(outside + "/tool"_q);
        // Bare names are searched in the allowed folder first, then where sh and env live.
        qputenv("PATH", QFile::encodeName(allowed) + ":/usr/bin:/bin");
        ExecApprovalsStore::updateDefaults([](ExecApprovalsDefaults &d) {
            d.security = ExecSecurity::allowlist;
            d.ask = ExecAsk::off;
        });
        const QString systemEnv
            = QStandardPaths::findExecutable(QStringLiteral("env"), QStringList { "/usr/bin"_q, "/bin"_q });
        // Folder patterns, the exact paths "Always Allow" adds (env's among them, so that what
        // env is told to do matters), and the home folder.
        const QStringList patterns { allowed + "/*"_q, allowed + "/**"_q, outside + "/tool"_q, systemEnv, "~/bin/*"_q };
        for (const QString &pattern : patterns)
            EXPECT_FALSE(ExecApprovalsStore::addAllowlistEntry(std::nullopt, pattern)) << pattern.toStdString();
    }
    ~SoundnessFixture() { qputenv("PATH", savedPath); }

    static void makeProgram(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The allowed folder with its own name in capitals: another folder on Linux.
    QString allowedInCapitals() const { return env.path(QStringLiteral("ALLOWED")); }

    QStringList expand(const QStringList &argv) const
    {
        QStringList out;
        for (QString word : argv)
            out.append(word.replace("{AU}"_q, allowedInCapitals()).replace("{A}"_q, allowed).replace("{O}"_q, outside));
        return out;
    }

    // What the node and the socket's executor do with a request: the shown command line is
    // the one the argument list stands for, and the pipeline reads the approvals file.
    ExecApprovalEvaluation evaluate(const QStringList &argv, const ExecEnvironment &overrides) const
    {
        const auto validated = ExecSystemRunCommandValidator::resolve(argv, std::nullopt);
        EXPECT_TRUE(std::holds_alternative<ExecSystemRunCommandValidator::Ok>(validated));
        ExecApprovalEvaluationPipeline::Inputs inputs;
        inputs.command = argv;
        if (const auto *ok = std::get_if<ExecSystemRunCommandValidator::Ok>(&validated))
            inputs.rawCommand = ok->displayCommand;
        inputs.cwd = allowed;
        if (!overrides.isEmpty())
            inputs.envOverrides = overrides;
        return test::runTask(ExecApprovalEvaluationPipeline::build(inputs, nullptr), 15000)
            .value_or(ExecApprovalEvaluation {});
    }
};

const QString python = QStringLiteral("/usr/bin/python3");

TEST(ExecAllowlistSoundness, FolderPatternsAdmitOnlyWhatRunsInsideThem)
{
    SoundnessFixture f;
    const QList<Row> rows {
        // An assignment or a redirection in front of the program.
        { { "sh"_q, "-c"_q, "FOO=a\\\\b /usr/bin/python3"_q }, false },
        { { "sh"_q, "-c"_q, ">x\\\\y /usr/bin/python3"_q }, false },
        { { "sh"_q, "-c"_q, "2>/dev/null /usr/bin/python3"_q }, false },
        { { "FOO=a\\b"_q, python }, false }, // env(1), which starts every run, takes it as an assignment
        { { "./a=b"_q, python }, false },
        // env moving, re-splitting or re-routing what it runs, inside a shell command or not.
        { { "sh"_q, "-c"_q, "env -C /usr/bin ./python3"_q }, false },
        { { "sh"_q, "-c"_q, "env --chdir=/usr/bin ./python3"_q }, false },
        { { "sh"_q, "-c"_q, "env -S'/usr/bin/python3' ./ok"_q }, false },
        { { "sh"_q, "-c"_q, "env --split-string=/usr/bin/python3 ./ok"_q }, false },
        { { "sh"_q, "-c"_q, "env --default-signal /usr/bin/python3 ./ok"_q }, false },
        { { "sh"_q, "-c"_q, "env --ch=/usr/bin ./python3"_q }, false },
        { { "sh"_q, "-c"_q, "env env env env env -C /usr/bin ./python3"_q }, false },
        { { "sh"_q, "-c"_q, "env PATH=/usr/bin python3"_q }, false },
        { { "sh"_q, "-c"_q, "env LD_PRELOAD=/tmp/x.so ./ok"_q }, false },
        { { "sh"_q, "-c"_q, "{O}/env ./ok"_q }, false },
        { { "env"_q, "-C"_q, "/usr/bin"_q, "./python3"_q }, false },
        { { "env"_q, "-S"_q, "/usr/bin/python3 x"_q, "./ok"_q }, false },
        { { "env"_q, "-v"_q, "./ok"_q }, false },
        { { "env"_q, "env"_q, "env"_q, "env"_q, "env"_q, "-C"_q, "/usr/bin"_q, "./python3"_q }, false },
        // Expansions in the program word.
        { { "sh"_q, "-c"_q, "./$LANG"_q }, false, { { "LANG"_q, "../../../../../usr/bin/python3"_q } } },
        { { "sh"_q, "-c"_q, "$LANG"_q }, false, { { "LANG"_q, "{A}/../../../usr/bin/python3"_q } } },
        { { "sh"_q, "-c"_q, "./${X:-..}/usr/bin/python3"_q }, false },
        { { "bash"_q, "-c"_q, "./$'\\x2e\\x2e'/usr/bin/python3"_q }, false },
        { { "sh"_q, "-c"_q, "./.?/usr/bin/python3"_q }, false },
        { { "bash"_q, "-c"_q, "./{..,x}/usr/bin/python3"_q }, false },
        { { "sh"_q, "-c"_q, "(/usr/bin/python3)"_q }, false },
        { { "sh"_q, "-c"_q, "./ok; (/usr/bin/python3)"_q }, false },
        { { "sh"_q, "-c"_q, "\"./\"$X"_q }, false },
        { { "sh"_q, "-c"_q, "./ok\u00A0/usr/bin/python3"_q }, false }, // not a word break for a shell
        // Names the shell handles itself, whatever file of that name the folder holds.
        { { "sh"_q, "-c"_q, "cd /usr/bin && ./python3"_q }, false },
        { { "sh"_q, "-c"_q, "command /usr/bin/python3"_q }, false },
        // The shell or the env that is looked through must be the system's own.
        { { "{O}/sh"_q, "-c"_q, "./ok"_q }, false },
        { { "./sh"_q, "-c"_q, "./ok"_q }, false },
        { { "SH"_q, "-c"_q, "./ok"_q }, false },
        { { " sh"_q, "-c"_q, "ok"_q }, false },
        { { "sh"_q, "-C"_q, "ok"_q }, false }, // noclobber, then a script file named "ok"
        { { "sh"_q, " -c"_q, "ok"_q }, false },
        { { "pwsh"_q, "-c"_q, "./ok (/usr/bin/python3)"_q }, false },
        { { "fish"_q, "-c"_q, "./ok (/usr/bin/python3)"_q }, false },
        // Letter case: another file on Linux.
        { { "{AU}/ok"_q }, false },
        { { "{A}X/ok"_q }, false },

        // Must stay allowed.
        { { "{A}/ok"_q }, true },
        { { "{A}/ok"_q, "--flag"_q, "$HOME"_q, "*"_q }, true },
        { { "./ok"_q }, true },
        { { "ok"_q, "-x"_q }, true },
        { { "{A}/sub/tool"_q }, true },
        { { "{O}/tool"_q, "x"_q }, true }, // an exact path, as "Always Allow" stores it
        { { "env"_q, "-i"_q, "-u"_q, "BAR"_q, "FOO=1"_q, "{A}/ok"_q }, true },
        { { "/usr/bin/env"_q, "--"_q, "./ok"_q }, true },
        { { "sh"_q, "-c"_q, "./ok && {A}/sub/tool | ok 2>&1 > out.txt; {O}/tool"_q }, true },
        { { "sh"_q, "-c"_q, "ok 'a b' \"$HOME\" ${X:-y} *.txt {a,b} $(echo)"_q }, false }, // substitution
        { { "sh"_q, "-c"_q, "ok 'a b' \"$HOME\" ${X:-y} *.txt {a,b}"_q }, true },
        { { "sh"_q, "-c"_q, "env -i --unset=BAR FOO=1 ./ok"_q }, true },
        { { "sh"_q, "-c"_q, "~/bin/x"_q }, true },
        { { "/bin/sh"_q, "-c"_q, "ok"_q }, true },
        { { "bash"_q, "-lc"_q, "./ok"_q }, true },
    };
    for (const ExecAsk ask : { ExecAsk::off, ExecAsk::onMiss }) {
        ExecApprovalsStore::updateDefaults([ask](ExecApprovalsDefaults &d) { d.ask = ask; });
        for (const Row &row : rows) {
            const QStringList argv = f.expand(row.argv);
            ExecEnvironment overrides;
            for (auto it = row.overrides.cbegin(); it != row.overrides.cend(); ++it)
                overrides.insert(it.key(), f.expand({ it.value() }).first());
            SCOPED_TRACE(QStringLiteral("%1 (ask %2)")
                             .arg(argv.join(QStringLiteral(" | ")), ExecPolicyCodec::raw(ask))
                             .toStdString());
            const ExecApprovalEvaluation e = f.evaluate(argv, overrides);
            EXPECT_EQ(e.allowlistSatisfied, row.allowed);
            const ExecHostPolicyDecision::Value decision = ExecHostRequestEvaluator::evaluate(e, std::nullopt);
            if (row.allowed) {
                EXPECT_TRUE(std::holds_alternative<ExecHostPolicyDecision::Allow>(decision));
            } else if (ask == ExecAsk::onMiss) {
                EXPECT_TRUE(std::holds_alternative<ExecHostPolicyDecision::RequiresPrompt>(decision));
            } else {
                const auto *deny = std::get_if<ExecHostPolicyDecision::Deny>(&decision);
                EXPECT_TRUE(deny && deny->error.reason == "allowlist-miss"_q);
            }
        }
    }
}

} // namespace
} // namespace vantrel
