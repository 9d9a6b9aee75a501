#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/Support/FileNotices.h"

#include "ExecTestText.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

extern char **environ;

namespace vantrel {
namespace {

using namespace exectest;

namespace Store = ExecApprovalsStore;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

mode_t execApprovalsStoreModeOf(const QString &path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

qint64 inodeOf(const QString &path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return qint64(info.st_ino);
}

ExecAllowlistEntry entry(const QString &pattern, std::optional<QString> resolved = std::nullopt)
{
    ExecAllowlistEntry e;
    e.id = QUuid::createUuid();
    e.pattern = pattern;
    e.lastResolvedPath = std::move(resolved);
    return e;
}

TEST(ExecApprovalsStore, EnsureFileCreatesAPrivateFileWithSocketAndToken)
{
    test::IsolatedEnvironment env;
    const ExecApprovalsFile file = Store::ensureFile();
    ASSERT_TRUE(file.socket);
    EXPECT_EQ(file.socket->path,
        QDir(qEnvironmentVariable("VANTREL_STATE_DIR")).absoluteFilePath(QStringLiteral("exec-approvals.sock")));
    ASSERT_TRUE(file.socket->token);
    EXPECT_EQ(file.socket->token->size(), 32);
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{32}$"_q).match(*file.socket->token).hasMatch());
    EXPECT_FALSE(file.defaults);
    EXPECT_EQ(execApprovalsStoreModeOf(Store::fileURL()), 0600u);
    EXPECT_EQ(execApprovalsStoreModeOf(qEnvironmentVariable("VANTREL_STATE_DIR")), 0700u);
    const ExecApprovalsResolved resolved = Store::resolve(QStringLiteral("anyone"));
    EXPECT_EQ(resolved.agent, ExecApprovalsResolvedDefaults {});
    EXPECT_TRUE(resolved.allowlist.isEmpty());
    // Pretty, sorted keys.
    const QByteArray bytes = readAll(Store::fileURL());
    EXPECT_LT(bytes.indexOf("\"agents\""), bytes.indexOf("\"socket\""));
    EXPECT_LT(bytes.indexOf("\"socket\""), bytes.indexOf("\"version\""));
}

// The temporary files of writes of the approvals file beside it: this writer's and those of
// earlier versions, which named them ".exec-approvals.XXXXXX".
QStringList temporaryFilesOf(const QString &file)
{
    const QFileInfo info(file);
    return QDir(info.absolutePath())
        .entryList({ info.fileName() + ".tmp-*"_q, ".exec-approvals.*"_q }, QDir::Files | QDir::Hidden | QDir::System);
}

// A real writer stopped between writing its temporary file and the rename, then killed: what a
// crash at that point leaves is a full copy of the file, socket token included.
TEST(ExecApprovalsStore, AKilledSavesCopyOfTheTokenIsRemovedByTheNextSave)
{
    test::IsolatedEnvironment env;
    const QString stateDir = QFileInfo(Store::fileURL()).absolutePath();
    // What a killed save of an earlier version left.
    const QString legacy = stateDir + "/.exec-approvals.Ab3xYz"_q;
    writeAll(legacy, "{\"socket\":{\"token\":\"old-token\"}}");
    ASSERT_TRUE(QFile::setPermissions(legacy, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString token = Store::ensureFile().socket->token.value_or(QString());
    ASSERT_FALSE(token.isEmpty());
    EXPECT_TRUE(temporaryFilesOf(Store::fileURL()).isEmpty()) << "the earlier writer's copy is swept";

    const QByteArray program = VANTREL_EXEC_APPROVALS_WRITE_CHILD;
    const QByteArray stateArg = QFile::encodeName(stateDir);
    char *const argv[] = { const_cast<char *>(program.constData()), const_cast<char *>(stateArg.constData()),
        const_cast<char *>("/opt/killed/*"), nullptr };
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.constData(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child); // returns once it has stopped itself
    ASSERT_TRUE(WIFSTOPPED(status)) << "the writer ended before the rename: status " << status;

    // While it is stopped its file is live: a save of ours leaves it.
    const QStringList whileStopped = temporaryFilesOf(Store::fileURL());
    ASSERT_EQ(whileStopped.size(), 1);
    Store::addAllowlistEntry(std::nullopt, "/opt/live/*"_q);
    EXPECT_EQ(temporaryFilesOf(Store::fileURL()), whileStopped);

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QString leftover = stateDir + QLatin1Char('/') + whileStopped.first();
    EXPECT_TRUE(readAll(leftover).contains(token.toUtf8()));
    EXPECT_EQ(modeOf(leftover), 0600u);
    EXPECT_FALSE(readAll(Store::fileURL()).contains("/opt/killed/"));

    // The next save removes the copy; the file itself stays private.
    Store::addAllowlistEntry(std::nullopt, "/opt/next/*"_q);
    EXPECT_TRUE(temporaryFilesOf(Store::fileURL()).isEmpty());
    EXPECT_EQ(modeOf(Store::fileURL()), 0600u);
    const QByteArray saved = readAll(Store::fileURL());
    EXPECT_TRUE(saved.contains("/opt/live/*") && saved.contains("/opt/next/*"));
}

TEST(ExecApprovalsStore, AnUnchangedFileIsNotRewritten)
{
    test::IsolatedEnvironment env;
    Store::ensureFile();
    const QString path = Store::fileURL();
    // Compact and unsorted but normal: left alone.
    const ExecApprovalsFile file = Store::loadFile();
    QByteArray compact = QByteArray("{\"version\":1,\"socket\":{\"token\":\"") + file.socket->token->toUtf8()
        + "\",\"path\":\"" + file.socket->path->toUtf8() + "\"},\"agents\":{}}";
    writeAll(path, compact);
    const qint64 inode = inodeOf(path);
    Store::ensureFile();
    Store::ensureFile();
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_EQ(readAll(path), compact);
}

TEST(ExecApprovalsStore, UnreadableFilesAreKeptAsideAndReplaced)
{
    const QList<QByteArray> broken { "{not json", "{\"version\":2,\"agents\":{}}",
        "{\"version\":1,\"defaults\":{\"security\":\"everything\"}}"_q, "{\"agents\":{}}"_q,
        "{\"version\":1,\"agents\":{\"main\":{\"allowlist\":[{\"id\":\"x\"}]}}}"_q };
    for (const QByteArray &bytes : broken) {
        SCOPED_TRACE(bytes.toStdString());
        test::IsolatedEnvironment env;
        QList<FileNotices::Notice> told;
        // Only this test's files: notices of earlier ones wait for the first teller.
        FileNotices::setTeller([&told](const FileNotices::Notice &notice) {
            if (notice.body.contains(Store::fileURL()))
                told.append(notice);
        });
        const auto restore = qScopeGuard([] { FileNotices::setTeller({}); });
        writeAll(Store::fileURL(), bytes);
        const ExecApprovalsResolved resolved = Store::resolve();
        EXPECT_EQ(resolved.agent.security, ExecSecurity::deny);
        const QStringList copies = QDir(qEnvironmentVariable("VANTREL_STATE_DIR"))
                                       .entryList({ QStringLiteral("exec-approvals.json.bad-*") }, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        const QString copy = QDir(qEnvironmentVariable("VANTREL_STATE_DIR")).filePath(copies.first());
        EXPECT_EQ(readAll(copy), bytes);
        EXPECT_EQ(execApprovalsStoreModeOf(copy), 0600u);
        EXPECT_TRUE(Store::loadFile().socket->token.has_value());
        // The user hears of the copy once, with where it is.
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().body.contains(copy)) << told.first().body.toStdString();
    }
}

TEST(ExecApprovalsStore, BlankSocketValuesAreCompleted)
{
    test::IsolatedEnvironment env;
    writeAll(Store::fileURL(), "{\"version\":1,\"socket\":{\"path\":\"   \",\"token\":\" \\u2028 \"}}"_q);
    const ExecApprovalsFile file = Store::ensureFile();
    EXPECT_EQ(file.socket->path, Store::defaultSocketPath());
    EXPECT_EQ(file.socket->token->size(), 32);
}

TEST(ExecApprovalsStore, LegacyDefaultAgentMergesIntoMain)
{
    test::IsolatedEnvironment env;
    writeAll(Store::fileURL(),
        R"({"version":1,"agents":{
            "main":{"ask":"always","allowlist":[{"pattern":"/usr/bin/git"}]},
            "default":{"ask":"off","security":"allowlist","allowlist":[{"pattern":"/USR/BIN/GIT"},{"pattern":"/bin/ls"}]}}})");
    const ExecApprovalsFile file = Store::ensureFile();
    ASSERT_TRUE(file.agents);
    EXPECT_FALSE(file.agents->contains("default"_q));
    const ExecApprovalsAgent main = file.agents->value("main"_q);
    EXPECT_EQ(main.policy.ask, ExecAsk::always);
    EXPECT_EQ(main.policy.security, ExecSecurity::allowlist);
    ASSERT_TRUE(main.allowlist);
    ASSERT_EQ(main.allowlist->size(), 2);
    EXPECT_EQ(main.allowlist->at(0).pattern, QStringLiteral("/usr/bin/git"));
    EXPECT_EQ(main.allowlist->at(1).pattern, QStringLiteral("/bin/ls"));
}

TEST(ExecApprovalsStore, EntriesAreMigratedAndValidated)
{
    test::IsolatedEnvironment env;
    writeAll(Store::fileURL(),
        R"({"version":1,"agents":{"main":{"allowlist":[
            {"pattern":"ls","lastResolvedPath":"/bin/ls"},{"pattern":"echo"},{"pattern":"   "}]}}})");
    const ExecApprovalsFile file = Store::ensureFile();
    const QList<ExecAllowlistEntry> stored = *file.agents->value("main"_q).allowlist;
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(0).pattern, QStringLiteral("/bin/ls"));
    EXPECT_EQ(stored.at(1).pattern, QStringLiteral("echo")); // kept in the file...
    const ExecApprovalsResolved resolved = Store::resolve(QStringLiteral("  "));
    ASSERT_EQ(resolved.allowlist.size(), 1); // ...but never in the resolved allowlist
    EXPECT_EQ(resolved.allowlist.first().pattern, QStringLiteral("/bin/ls"));
}

TEST(ExecApprovalsStore, ResolutionFallsBackFromAgentToWildcardToDefaults)
{
    test::IsolatedEnvironment env;
    writeAll(Store::fileURL(),
        R"({"version":1,"defaults":{"askFallback":"full"},"agents":{
            "*":{"security":"allowlist","allowlist":[{"pattern":"/bin/*"}]},
            "ops":{"ask":"always","allowlist":[{"pattern":"/opt/x"}]}}})");
    const ExecApprovalsResolved ops = Store::resolve(QStringLiteral(" ops "));
    EXPECT_EQ(ops.agent.security, ExecSecurity::allowlist);
    EXPECT_EQ(ops.agent.ask, ExecAsk::always);
    EXPECT_EQ(ops.agent.askFallback, ExecSecurity::full);
    ASSERT_EQ(ops.allowlist.size(), 2);
    EXPECT_EQ(ops.allowlist.at(0).pattern, QStringLiteral("/bin/*"));
    const ExecApprovalsResolved other = Store::resolve(QStringLiteral("other"));
    EXPECT_EQ(other.agent.ask, ExecAsk::onMiss);
    EXPECT_EQ(other.allowlist.size(), 1);
}

TEST(ExecApprovalsStore, AllowlistEdits)
{
    test::IsolatedEnvironment env;
    EXPECT_EQ(
        Store::addAllowlistEntry(std::nullopt, "echo"_q), ExecAllowlistPatternValidationReason::missingPathComponent);
    EXPECT_FALSE(QFile::exists(Store::fileURL())); // untouched
    EXPECT_EQ(Store::addAllowlistEntry(std::nullopt, " \n "_q), ExecAllowlistPatternValidationReason::empty);
    EXPECT_EQ(Store::addAllowlistEntry(std::nullopt, "/bin/ls"_q), std::nullopt);
    EXPECT_EQ(Store::addAllowlistEntry(QStringLiteral("main"), " /bin/ls "_q), std::nullopt);
    EXPECT_EQ(Store::addAllowlistEntry(QStringLiteral("main"), "/BIN/LS"_q), std::nullopt);
    const QList<ExecAllowlistEntry> list = *Store::loadFile().agents->value("main"_q).allowlist;
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list.first().lastUsedAt.has_value());

    Store::recordAllowlistUse(std::nullopt, "/bin/ls"_q, "ls -la"_q, QStringLiteral("/bin/ls"));
    const QList<ExecAllowlistEntry> after = *Store::loadFile().agents->value("main"_q).allowlist;
    EXPECT_EQ(after.at(0).lastUsedCommand, QStringLiteral("ls -la"));
    EXPECT_FALSE(after.at(1).lastUsedCommand.has_value());

    const QList<ExecAllowlistRejectedEntry> rejected
        = Store::updateAllowlist(QStringLiteral("ops"), { entry("~/bin/tool"_q), entry("tool"_q), entry(""_q) });
    ASSERT_EQ(rejected.size(), 2);
    EXPECT_EQ(rejected.at(0).reason, ExecAllowlistPatternValidationReason::missingPathComponent);
    EXPECT_EQ(rejected.at(1).reason, ExecAllowlistPatternValidationReason::empty);
    const QList<ExecAllowlistEntry> ops = *Store::loadFile().agents->value("ops"_q).allowlist;
    ASSERT_EQ(ops.size(), 1);
    EXPECT_EQ(ops.first().pattern, QStringLiteral("~/bin/tool"));
}

TEST(ExecApprovalsStore, SnapshotsNeverCarryTheToken)
{
    test::IsolatedEnvironment env;
    ExecApprovalsSnapshot missing = Store::readSnapshot();
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.hash, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    Store::ensureFile();
    const ExecApprovalsSnapshot snapshot = Store::readSnapshot();
    EXPECT_TRUE(snapshot.exists);
    EXPECT_EQ(snapshot.hash, Store::hashRaw(readAll(Store::fileURL())));
    const ExecApprovalsFile redacted = Store::redactForSnapshot(snapshot.file);
    const QByteArray json = QJsonDocument(ExecApprovalsJson::encode(redacted)).toJson();
    EXPECT_FALSE(json.contains("token"));
    ExecApprovalsFile blank = snapshot.file;
    blank.socket->path = QStringLiteral("  ");
    EXPECT_FALSE(Store::redactForSnapshot(blank).socket.has_value());
}

TEST(ExecApprovalsStore, DefaultsKeepUnrelatedFields)
{
    test::IsolatedEnvironment env;
    Store::updateDefaults([](ExecApprovalsDefaults &d) {
        d.askFallback = ExecSecurity::allowlist;
        d.autoAllowSkills = true;
    });
    Store::updateDefaults([](ExecApprovalsDefaults &d) {
        d.security = ExecSecurity::allowlist;
        d.ask = ExecAsk::onMiss;
    });
    const ExecApprovalsResolvedDefaults d = Store::resolveDefaults();
    EXPECT_EQ(d.security, ExecSecurity::allowlist);
    EXPECT_EQ(d.askFallback, ExecSecurity::allowlist);
    EXPECT_TRUE(d.autoAllowSkills);
    EXPECT_TRUE(readAll(Store::fileURL()).contains("\"on-miss\""));
}

TEST(ExecApprovalsStore, ConcurrentEditsAreNotLost)
{
    test::IsolatedEnvironment env;
    Store::ensureFile();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                Store::addAllowlistEntry(QStringLiteral("main"), QStringLiteral("/opt/t%1/%2").arg(t).arg(i));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(Store::loadFile().agents->value("main"_q).allowlist->size(), 40);
}

TEST(ExecApprovalsStore, ExpandPath)
{
    EXPECT_EQ(Store::expandPath("~"_q), QDir::homePath());
    EXPECT_EQ(Store::expandPath("~/x"_q), QDir::homePath() + "/x"_q);
    EXPECT_EQ(Store::expandPath("  /a/b  "_q), QStringLiteral("/a/b"));
    EXPECT_EQ(Store::expandPath("~other/x"_q), QStringLiteral("~other/x"));
}

TEST(ExecApprovalPolicy, RawStringsAreExact)
{
    EXPECT_EQ(ExecPolicyCodec::ask("on-miss"_q), ExecAsk::onMiss);
    EXPECT_FALSE(ExecPolicyCodec::ask("onMiss"_q));
    EXPECT_FALSE(ExecPolicyCodec::ask("ON-MISS"_q));
    EXPECT_EQ(ExecPolicyCodec::raw(ExecApprovalDecision::allowAlways), QStringLiteral("allow-always"));
    EXPECT_EQ(ExecQuickModes::fromSecurity(ExecSecurity::allowlist), ExecApprovalQuickMode::ask);
    EXPECT_EQ(ExecQuickModes::ask(ExecApprovalQuickMode::ask), ExecAsk::onMiss);
    EXPECT_EQ(std::get<QString>(ExecApprovalHelpers::validateAllowlistPattern(" /usr/bin/git "_q)),
        QStringLiteral("/usr/bin/git"));
    EXPECT_EQ(std::get<ExecAllowlistPatternValidationReason>(ExecApprovalHelpers::validateAllowlistPattern("git"_q)),
        ExecAllowlistPatternValidationReason::missingPathComponent);
    EXPECT_EQ(std::get<ExecAllowlistPatternValidationReason>(
                  ExecApprovalHelpers::validateAllowlistPattern(QStringLiteral(" \u0085\u2028\u2029\n"))),
        ExecAllowlistPatternValidationReason::empty);
    // One backslash, shown as such.
    EXPECT_EQ(ExecApprovalHelpers::validationMessage(ExecAllowlistPatternValidationReason::missingPathComponent),
        QStringLiteral("Path patterns only. Include '/', '~', or '\\'."));
}

} // namespace
} // namespace vantrel
