// The account's tokens when the app is quit (SIGTERM, as a user or the session ends it) or killed
// at any step of a save, with a keyring helper that hangs there (before or after its work) or
// is slow (its work lands after the app has gone, as a keyring that waited for its unlock
// prompt). The store runs in a process of its own (tests/helpers/auth_pair_save_child.cpp) over
// a stand-in helper that keeps items in files and counts its runs; whatever the step, the next
// start finds the pair stored before or the new one, each with its identity, and is signed in.

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Platform/KeyringHelperKeychainBackend.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace vantrel;

#ifdef VANTREL_AUTH_PAIR_SAVE_CHILD

namespace AuthStoreQuitTests {

// The stand-in helper of one row, over files in `folder`. Run number KEYRING_FAULT_AT (counted
// from the first run in the child) does what KEYRING_FAULT says: "hangs" never answers,
// "hangs-after-work" does its work and never answers, "slow" does its work only once the file
// "go" appears and outlives the app that ran it. Each says so with the file "reached". An item
// is written whole or not at all, as a Secret Service does.
QByteArray standInHelper(const QString &folder)
{
    return "#!/bin/sh\ndir='" + folder.toUtf8() + R"('
echo $$ >> "$dir/runs"
item="$dir/$2--$3"
secret="$dir/secret.$$"
[ "$1" = add ] && cat > "$secret"
exec 9>>"$dir/count.lock"
flock 9
run=$(( $(cat "$dir/count" 2>/dev/null || echo 0) + 1 ))
echo "$run" > "$dir/count"
exec 9>&-
work() {
  case "$1" in
  load) [ -f "$item" ] || return 1; cat "$item"; return 0 ;;
  add) [ -f "$item" ] && return 1; mv "$secret" "$item"; return 0 ;;
  delete) [ -f "$item" ] || return 1; rm "$item"; return 0 ;;
  esac
  return 64
}
if [ "$run" = "${KEYRING_FAULT_AT:-0}" ]; then
  case "$KEYRING_FAULT" in
  hangs) : > "$dir/reached"; exec sleep 600 ;;
  hangs-after-work) work "$@" > /dev/null; : > "$dir/reached"; exec sleep 600 ;;
  slow)
    trap '' TERM
    : > "$dir/reached"
    while [ ! -e "$dir/go" ]; do sleep 0.05; done
    work "$@" > /dev/null
    : > "$dir/finished"
    exit 0 ;;
  esac
fi
work "$@"
)";
}

struct Session
{
    QString idToken;
    QString refreshToken;
    QString email;
    QString uid;
    QByteArray said() const
    {
        return QStringLiteral("session %1 %2 %3 %4").arg(idToken, refreshToken, email, uid).toUtf8();
    }
};

const Session before { QStringLiteral("id-a"), QStringLiteral("refresh-a"), QStringLiteral("a@example.org"),
    QStringLiteral("uid-a") };

// This version's pair; an older version's items, one per token; the version before's pair, in a
// slot that every copy shared.
enum class Layout { thisVersion, olderItems, sharedSlot };

// One row's keyring and defaults, with the session `before` stored as `layout` has it.
class Row
{
public:
    explicit Row(Layout layout)
    {
        QFile script(m_folder.filePath(QStringLiteral("vantrel-keyring")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(standInHelper(m_folder.path()));
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        auto defaults = std::make_shared<UserDefaults>(defaultsPath());
        if (layout == Layout::thisVersion) {
            KeychainBackend::setShared(std::make_shared<KeyringHelperKeychainBackend>(helper()));
            AuthStore store(defaults);
            EXPECT_TRUE(
                test::runVoidTask(store.signIn(before.idToken, before.email, before.uid, before.refreshToken), 60000));
            KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
        } else {
            if (layout == Layout::olderItems) {
                put(AuthStore::idTokenAccount, before.idToken.toUtf8());
                put(AuthStore::refreshTokenAccount, before.refreshToken.toUtf8());
            } else {
                put(AuthStore::tokenPairAccount1, AuthStore::encodeTokenPair(before.idToken, before.refreshToken));
                defaults->setString(AuthStore::tokenPairDefaultsKey, AuthStore::tokenPairAccount1);
            }
            defaults->setString(AuthStore::emailDefaultsKey, before.email);
            defaults->setString(AuthStore::uidDefaultsKey, before.uid);
        }
        // The runs are counted from the child's first.
        QFile::remove(path("count"));
    }

    // A stand-in run that the child's end cut short may still be ending: the folder goes after it
    // (a run that has ended, reaped or not, writes nothing more).
    ~Row()
    {
        QFile runs(path("runs"));
        if (!runs.open(QIODevice::ReadOnly))
            return;
        const QList<QByteArray> pids = runs.readAll().split('\n');
        const auto running = [](const QByteArray &pid) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
            if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const qsizetype end = line.lastIndexOf(')');
            return end >= 0 && line.size() > end + 2 && line.at(end + 2) != 'Z';
        };
        test::waitUntil([&] { return std::none_of(pids.begin(), pids.end(), running); }, 60000);
    }

    QString helper() const { return m_folder.filePath(QStringLiteral("vantrel-keyring")); }
    QString defaultsPath() const { return m_folder.filePath(QStringLiteral("defaults.json")); }
    QString path(const char *name) const { return m_folder.filePath(QLatin1String(name)); }

    // A run of the child; its output in `said`.
    void start(QProcess &child, const QString &mode, const QProcessEnvironment &environment)
    {
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(VANTREL_AUTH_PAIR_SAVE_CHILD), { helper(), defaultsPath(), mode });
        EXPECT_TRUE(child.waitForStarted(60000));
    }

    // What the next start finds.
    QByteArray nextStart()
    {
        QProcess reader;
        start(reader, QStringLiteral("read"), QProcessEnvironment::systemEnvironment());
        EXPECT_TRUE(test::waitUntil([&] { return reader.state() == QProcess::NotRunning; }, 120000));
        return reader.readAllStandardOutput().trimmed();
    }

private:
    void put(const QString &account, const QByteArray &data)
    {
        QFile file(m_folder.filePath(AuthStore::keychainService + QStringLiteral("--") + account));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QTemporaryDir m_folder;
};

} // namespace AuthStoreQuitTests

namespace AuthStoreQuitTests {

const Session switched { QStringLiteral("id-b"), QStringLiteral("refresh-b"), QStringLiteral("b@example.org"),
    QStringLiteral("uid-b") };
const Session renewed { QStringLiteral("id-a2"), before.refreshToken, before.email, before.uid };

// Every step of the save, for each way the helper fails there and each way the app ends then.
// Over what an older version stored, whose steps are twice as many, the endings that differ most.
void quitAtEveryStep(Layout layout, const char *mode, const Session &after)
{
    const auto restoreBackend
        = qScopeGuard([] { KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>()); });
    struct Ending
    {
        const char *fault;
        int quit;
    };
    QList<Ending> endings { { "hangs", SIGTERM }, { "slow", SIGTERM }, { "hangs", SIGKILL } };
    if (layout == Layout::thisVersion)
        endings += { { "hangs-after-work", SIGTERM }, { "slow", SIGKILL } };
    for (const Ending &ending : endings) {
        int steps = 0;
        for (int step = 1;; ++step) {
            SCOPED_TRACE(testing::Message() << "the helper " << ending.fault << " at run " << step << ", then "
                                            << (ending.quit == SIGTERM ? "SIGTERM" : "SIGKILL"));
            Row row(layout);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("KEYRING_FAULT_AT"), QString::number(step));
            environment.insert(QStringLiteral("KEYRING_FAULT"), QString::fromLatin1(ending.fault));
            QProcess child;
            row.start(child, QString::fromLatin1(mode), environment);
            QByteArray said;
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    said += child.readAllStandardOutput();
                    return QFile::exists(row.path("reached")) || child.state() == QProcess::NotRunning;
                },
                120000));
            if (!QFile::exists(row.path("reached"))) {
                // The save ended before this run: every step has been tried.
                said += child.readAllStandardOutput();
                ASSERT_TRUE(said.contains("saved")) << said.toStdString();
                EXPECT_EQ(row.nextStart(), after.said());
                break;
            }
            ++steps;
            ::kill(pid_t(child.processId()), ending.quit);
            ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000));
            if (ending.quit == SIGTERM) {
                EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(child.exitCode(), 0);
            }
            if (QLatin1String(ending.fault) == QLatin1String("slow")) {
                // The keyring does the work it was asked for after the app has gone.
                QFile go(row.path("go"));
                ASSERT_TRUE(go.open(QIODevice::WriteOnly));
                ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(row.path("finished")); }, 120000));
            }
            const QByteArray found = row.nextStart();
            EXPECT_TRUE(found == before.said() || found == after.said())
                << "the next start finds: " << found.toStdString();
        }
        EXPECT_GT(steps, 1);
    }
}

} // namespace AuthStoreQuitTests

TEST(AuthStoreQuit, AnAccountSwitchLeavesAWholePairWhereverItStops)
{
    AuthStoreQuitTests::quitAtEveryStep(
        AuthStoreQuitTests::Layout::thisVersion, "switch", AuthStoreQuitTests::switched);
}

TEST(AuthStoreQuit, ARenewedIdTokenLeavesAWholePairWhereverItStops)
{
    AuthStoreQuitTests::quitAtEveryStep(AuthStoreQuitTests::Layout::thisVersion, "renew", AuthStoreQuitTests::renewed);
}

// Over an older version's items, which the start moves into a pair before the save.
TEST(AuthStoreQuit, AnAccountSwitchOverOlderItemsLeavesAWholePairWhereverItStops)
{
    AuthStoreQuitTests::quitAtEveryStep(AuthStoreQuitTests::Layout::olderItems, "switch", AuthStoreQuitTests::switched);
}

TEST(AuthStoreQuit, ARenewedIdTokenOverOlderItemsLeavesAWholePairWhereverItStops)
{
    AuthStoreQuitTests::quitAtEveryStep(AuthStoreQuitTests::Layout::olderItems, "renew", AuthStoreQuitTests::renewed);
}

// Over the version before's pair in a slot every copy shared, which the start moves into a slot
// of this copy's before the save.
TEST(AuthStoreQuit, AnAccountSwitchOverASharedSlotLeavesAWholePairWhereverItStops)
{
    AuthStoreQuitTests::quitAtEveryStep(AuthStoreQuitTests::Layout::sharedSlot, "switch", AuthStoreQuitTests::switched);
}

TEST(AuthStoreQuit, ARenewedIdTokenOverASharedSlotLeavesAWholePairWhereverItStops)
{
    AuthStoreQuitTests::quitAtEveryStep(AuthStoreQuitTests::Layout::sharedSlot, "renew", AuthStoreQuitTests::renewed);
}

#endif
