// The app's keyring through its helper: the helper's exit statuses become answers, the secret
// goes through standard input, and whatever keeps the helper from answering (no helper, no
// keyring, a crash, too much output, no end in time) fails that operation, with the app told
// once, and the next one asks again. Stand-in helpers are small shell programs; the real one
// runs without a bus.
#include "Vantrel/Platform/KeyringHelperKeychainBackend.h"

#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include "TestSupport.h"

#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::runTask;

namespace KeyringHelperKeychainBackendTests {

const QString service = QStringLiteral("ai.vantrel.test");
const QString account = QStringLiteral("a");
constexpr auto strictest = KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly;

// An executable shell program at `path` with `body` after its first line.
QString writeHelper(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// A stand-in over files, one per service and account, in $KEYRING_STUB_DIR; a file named
// "refuse" there makes it refuse to add.
const QByteArray fileKeyring = R"(item="$KEYRING_STUB_DIR/$2--$3"
case "$1" in
load) [ -f "$item" ] || exit 1; cat "$item"; exit 0 ;;
add) [ -f "$item" ] && exit 1; [ -e "$KEYRING_STUB_DIR/refuse" ] && exit 2; cat > "$item"; exit 0 ;;
delete) [ -f "$item" ] || exit 1; rm "$item"; exit 0 ;;
esac
exit 64)";

// The system's runner, except that a helper that never answers is given up on after a short
// while: the backend's own limit is generous (a busy machine can take seconds to start a
// helper that does answer), and a hang need not be waited out for that long.
class HangsCutShortRunner final : public ProcessRunner
{
public:
    QCoro::Task<ProcessOutcome> run(ProcessSpec spec) override
    {
        QFile program(spec.program);
        if (program.open(QIODevice::ReadOnly) && program.readAll().contains("exec sleep"))
            spec.timeout = std::chrono::milliseconds(300);
        ProcessOutcome outcome = co_await ProcessRunner::system().run(std::move(spec));
        co_return outcome;
    }
};

} // namespace KeyringHelperKeychainBackendTests

TEST(KeyringHelperKeychainBackend, AnswersAsTheHelperSays)
{
    using namespace KeyringHelperKeychainBackendTests;
    test::IsolatedEnvironment env;
    qputenv("KEYRING_STUB_DIR", env.root().toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("KEYRING_STUB_DIR"); });
    KeyringHelperKeychainBackend backend(writeHelper(env.path(QStringLiteral("vantrel-keyring")), fileKeyring));
    int unavailable = 0;
    QObject::connect(&backend, &KeyringHelperKeychainBackend::keyringUnavailable, &backend, [&] { ++unavailable; });

    // Any bytes, passed on standard input, never in the helper's arguments.
    const QByteArray secret("line one\nline two\0\xff", 19);
    EXPECT_EQ(runTask(backend.addData(secret, service, account, strictest)), true);
    QFile stored(env.path(service + QStringLiteral("--") + account));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), secret);
    EXPECT_EQ(runTask(backend.addData("other", service, account, strictest)), false); // one exists
    EXPECT_EQ(runTask(backend.loadData(service, account)), std::optional<QByteArray>(secret));
    EXPECT_EQ(runTask(backend.deleteItem(service, account)), KeychainBackend::DeleteResult::deleted);
    EXPECT_EQ(runTask(backend.deleteItem(service, account)), KeychainBackend::DeleteResult::notFound);
    const auto gone = runTask(backend.loadData(service, account));
    ASSERT_TRUE(gone);
    EXPECT_FALSE(*gone);
    // A keyring that answers but refuses is no missing keyring.
    QFile refuse(env.path(QStringLiteral("refuse")));
    ASSERT_TRUE(refuse.open(QIODevice::WriteOnly));
    EXPECT_EQ(runTask(backend.addData("s2", service, account, strictest)), false);
    EXPECT_TRUE(backend.isKeyringAvailable());
    EXPECT_EQ(unavailable, 0);
}

// Whatever keeps the helper from answering fails that operation, keeps nothing in memory and
// is told once; the next operation asks the helper again, and reaches the keyring when it
// answers by then.
TEST(KeyringHelperKeychainBackend, WithoutAnAnswerAnOperationFailsAndTheNextAsksAgain)
{
    using namespace KeyringHelperKeychainBackendTests;
    struct Case
    {
        const char *name;
        std::optional<QByteArray> body; // none: no helper at that path
        bool found = true;
    };
    const Case cases[] = {
        { "no helper found", std::nullopt, false },
        { "no helper at the path", std::nullopt },
        { "no keyring answered", "exit 3" },
        { "a locked keyring", "exit 4" },
        { "an unknown status", "exit 9" },
        { "a crash", "kill -SEGV $$" },
        { "more output than a secret", "head -c 2000000 /dev/zero; exit 0" },
        { "no end in time", "exec sleep 60" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::IsolatedEnvironment env;
        qputenv("KEYRING_STUB_DIR", env.root().toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("KEYRING_STUB_DIR"); });
        const QString path = env.path(QStringLiteral("vantrel-keyring"));
        QString helper;
        if (c.found)
            helper = c.body ? writeHelper(path, *c.body) : path;
        HangsCutShortRunner runner;
        KeyringHelperKeychainBackend backend(helper, std::chrono::seconds(120), &runner);
        int unavailable = 0;
        QObject::connect(&backend, &KeyringHelperKeychainBackend::keyringUnavailable, &backend, [&] { ++unavailable; });

        EXPECT_EQ(runTask(backend.addData("s1", service, account, strictest)), false);
        EXPECT_FALSE(backend.isKeyringAvailable());
        const auto loaded = runTask(backend.loadItem(service, account));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->status, KeychainBackend::LoadResult::Status::failed);
        const auto none = runTask(backend.loadData(service, account));
        ASSERT_TRUE(none);
        EXPECT_FALSE(*none);
        EXPECT_EQ(runTask(backend.deleteItem(service, account)), KeychainBackend::DeleteResult::failed);
        EXPECT_EQ(unavailable, 1);
        if (!c.found)
            continue;

        // The keyring answers now: the next operation reaches it, and nothing is told again.
        writeHelper(path, fileKeyring);
        EXPECT_EQ(runTask(backend.addData("s2", service, account, strictest)), true);
        EXPECT_TRUE(backend.isKeyringAvailable());
        EXPECT_EQ(runTask(backend.loadData(service, account)), std::optional<QByteArray>("s2"));
        EXPECT_EQ(unavailable, 1);
    }
}

TEST(KeyringHelperKeychainBackend, TheHelperWithoutABusTellsOfNoKeyring)
{
    using namespace KeyringHelperKeychainBackendTests;
    test::IsolatedEnvironment env;
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + env.path(QStringLiteral("run/no-bus")).toUtf8());
    const auto restore = qScopeGuard([&] {
        if (savedBus.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    });
    const QString helper = KeyringHelperKeychainBackend::findHelper(
        { env.root(), QFileInfo(QStringLiteral(VANTREL_KEYRING_HELPER_PATH)).absolutePath() });
    ASSERT_EQ(helper, QStringLiteral(VANTREL_KEYRING_HELPER_PATH));
    KeyringHelperKeychainBackend backend(helper);
    int unavailable = 0;
    QObject::connect(&backend, &KeyringHelperKeychainBackend::keyringUnavailable, &backend, [&] { ++unavailable; });

    const auto none = runTask(backend.loadItem(service, account));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, KeychainBackend::LoadResult::Status::failed);
    EXPECT_FALSE(backend.isKeyringAvailable());
    EXPECT_EQ(runTask(backend.addData("s1", service, account, strictest)), false);
    EXPECT_EQ(unavailable, 1);
}
