// The account's tokens when one run of the keyring helper fails, at every step of sign-in,
// account switch, token refresh and sign-out: the real helper against a real gnome-keyring,
// with one of its runs replaced by a fault (killed before or after its work, hung past a short
// limit, an unknown exit status, a file that cannot run, "no keyring"). Afterwards the keyring
// holds the session stored before or the new one whole, with the identity in the defaults that
// belongs to it; a sign-out leaves neither; the user is told once; and the next call reaches the
// keyring again.
//
// ctest runs this under a private session bus with gnome-keyring and an unlocked login keyring
// (VantrelTests.SecretServiceKeyringFaults, through tests/secret-service-session.sh); elsewhere
// it skips.

#include "Vantrel/Account/AccountEndpoints.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Platform/KeyringHelperKeychainBackend.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "VantrelKit/Platform/SecretServiceKeychainBackend.h"
#include "VantrelKit/Security/GenericPasswordKeychainStore.h"

#include "DevAccountService.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;

namespace AuthStoreKeyringFaultTests {

enum class Fault { killedBefore, killedAfter, hung, unknownStatus, notExecutable, noKeyring };

const char *faultName(Fault fault)
{
    switch (fault) {
    case Fault::killedBefore:
        return "killed before its work";
    case Fault::killedAfter:
        return "killed after its work";
    case Fault::hung:
        return "hung after its work";
    case Fault::unknownStatus:
        return "an unknown exit status after its work";
    case Fault::notExecutable:
        return "a file that cannot run";
    case Fault::noKeyring:
        return "no keyring answered";
    }
    return "?";
}

// The system's runner, with the helper's runs from `faultAt` on (just that one unless
// `lasting`) replaced by the fault: a wrapper around the real helper, or a file that cannot run.
class FaultyHelperRunner final : public ProcessRunner
{
public:
    explicit FaultyHelperRunner(QString notExecutable)
        : m_notExecutable(std::move(notExecutable))
    {
    }

    std::optional<Fault> fault;
    int faultAt = 0;
    std::optional<Fault> alsoFault; // a second fault, at run alsoAt
    int alsoAt = 0;
    bool lasting = false;
    int runs = 0;

    QCoro::Task<ProcessOutcome> run(ProcessSpec spec) override
    {
        ++runs;
        if (fault && (runs == faultAt || (lasting && runs > faultAt)))
            inject(spec, *fault);
        else if (alsoFault && runs == alsoAt)
            inject(spec, *alsoFault);
        ProcessOutcome outcome = co_await ProcessRunner::system().run(std::move(spec));
        co_return outcome;
    }

private:
    void inject(ProcessSpec &spec, Fault injected) const
    {
        const auto wrap = [&spec](const char *script) {
            spec.environment.insert(QStringLiteral("REAL_HELPER"), spec.program);
            spec.arguments
                = QStringList { QStringLiteral("-c"), QString::fromUtf8(script), QStringLiteral("vantrel-keyring") }
                + spec.arguments;
            spec.program = QStringLiteral("/bin/sh");
        };
        switch (injected) {
        case Fault::killedBefore:
            wrap("kill -KILL $$");
            break;
        case Fault::killedAfter:
            wrap("\"$REAL_HELPER\" \"$@\"; kill -KILL $$");
            break;
        case Fault::hung:
            // The helper's own work takes a few tens of milliseconds; the limit ends the wait.
            wrap("\"$REAL_HELPER\" \"$@\"; exec sleep 600");
            spec.timeout = std::chrono::milliseconds(1000);
            spec.killGrace = std::chrono::milliseconds(1000);
            break;
        case Fault::unknownStatus:
            wrap("\"$REAL_HELPER\" \"$@\"; exit 9");
            break;
        case Fault::notExecutable:
            spec.program = m_notExecutable;
            break;
        case Fault::noKeyring:
            wrap("exit 3");
            break;
        }
    }

    QString m_notExecutable;
};

// What the next start finds: the two tokens and the identity in the defaults.
struct Stored
{
    std::optional<QString> idToken;
    std::optional<QString> refreshToken;
    std::optional<QString> email;
    std::optional<QString> uid;
    friend bool operator==(const Stored &, const Stored &) = default;
};

std::ostream &operator<<(std::ostream &out, const Stored &s)
{
    const auto text = [](const std::optional<QString> &v) { return v ? v->toStdString() : std::string("-"); };
    return out << "{id " << text(s.idToken) << ", refresh " << text(s.refreshToken) << ", " << text(s.email) << "/"
               << text(s.uid) << "}";
}

enum class Operation { signIn, accountSwitch, tokenRefresh, signOut };

const char *operationName(Operation operation)
{
    switch (operation) {
    case Operation::signIn:
        return "sign-in";
    case Operation::accountSwitch:
        return "account switch";
    case Operation::tokenRefresh:
        return "token refresh";
    case Operation::signOut:
        return "sign-out";
    }
    return "?";
}

class Bench
{
public:
    Bench()
    {
        EXPECT_TRUE(service.listen());
        service.rotateRefreshTokens = true;
        QFile file(env.path(QStringLiteral("vantrel-keyring")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        runner = std::make_unique<FaultyHelperRunner>(file.fileName());
    }

    ~Bench() { KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>()); }

    // The keyring and defaults as the operation finds them, and a store over them.
    void prepare(Operation operation)
    {
        defaults = std::make_shared<UserDefaults>();
        defaults->setString(AccountEndpoints::serviceUrlKey, service.baseUrl());
        defaults->setString(AccountEndpoints::siteUrlKey, service.baseUrl());
        defaults->setString(AccountEndpoints::secureTokenUrlKey, service.baseUrl());
        defaults->setString(AccountEndpoints::secureTokenApiKeyKey, service.apiKey);
        const double now = double(QDateTime::currentSecsSinceEpoch());
        old = Stored {};
        if (operation != Operation::signIn) {
            // Signed in as A; for the refresh its ID token has expired and its refresh token is live.
            old.refreshToken = QStringLiteral("refresh-a");
            old.idToken = QStringLiteral("id-a");
            if (operation == Operation::tokenRefresh) {
                service.email = QStringLiteral("a@example.org");
                service.uid = QStringLiteral("uid-a");
                old.refreshToken = service.issueSession().refreshToken;
                old.idToken = expiredToken(now);
            }
            old.email = QStringLiteral("a@example.org");
            old.uid = QStringLiteral("uid-a");
            defaults->setString(AuthStore::emailDefaultsKey, *old.email);
            defaults->setString(AuthStore::uidDefaultsKey, *old.uid);
        }
        put(AuthStore::idTokenAccount, old.idToken);
        put(AuthStore::refreshTokenAccount, old.refreshToken);

        backend = std::make_shared<KeyringHelperKeychainBackend>(
            QStringLiteral(VANTREL_KEYRING_HELPER_PATH), std::chrono::seconds(15), runner.get());
        KeychainBackend::setShared(backend);
        told = std::make_unique<QSignalSpy>(backend.get(), &KeyringHelperKeychainBackend::keyringUnavailable);
        // The store reads A's identity from the defaults; its operations read the tokens.
        store = std::make_unique<AuthStore>(defaults);
        left = std::make_unique<QSignalSpy>(store.get(), &AuthStore::tokensLeftInKeyring);
        runner->runs = 0;
    }

    // Runs the operation.
    void operate(Operation operation)
    {
        switch (operation) {
        case Operation::signIn:
            EXPECT_TRUE(runVoidTask(store->signIn(QStringLiteral("id-a"), QStringLiteral("a@example.org"),
                                        QStringLiteral("uid-a"), QStringLiteral("refresh-a")),
                60000));
            break;
        case Operation::accountSwitch:
            EXPECT_TRUE(runVoidTask(store->signIn(QStringLiteral("id-b"), QStringLiteral("b@example.org"),
                                        QStringLiteral("uid-b"), QStringLiteral("refresh-b")),
                60000));
            break;
        case Operation::tokenRefresh: {
            const auto fresh = runTask(store->freshToken(), 60000);
            EXPECT_TRUE(fresh);
            handedOut = fresh ? *fresh : std::nullopt;
            break;
        }
        case Operation::signOut:
            EXPECT_TRUE(runVoidTask(store->signOut(), 60000));
            break;
        }
    }

    // The session the operation meant to store (none for a sign-out), asked once the helper
    // runs are sound again.
    std::optional<Stored> meant(Operation operation)
    {
        switch (operation) {
        case Operation::signIn:
            return Stored { QStringLiteral("id-a"), QStringLiteral("refresh-a"), QStringLiteral("a@example.org"),
                QStringLiteral("uid-a") };
        case Operation::accountSwitch:
            return Stored { QStringLiteral("id-b"), QStringLiteral("refresh-b"), QStringLiteral("b@example.org"),
                QStringLiteral("uid-b") };
        case Operation::tokenRefresh: {
            // The token handed out (the old one when no refresh was sent) with the refresh token
            // the session holds now, in memory or in the keyring.
            const auto refresh = runTask(store->loadRefreshToken(), 20000);
            EXPECT_TRUE(refresh);
            return Stored { handedOut, refresh ? *refresh : std::nullopt, old.email, old.uid };
        }
        case Operation::signOut:
            return std::nullopt;
        }
        return std::nullopt;
    }

    // The keyring, read back over the Secret Service in this process (the items the helper keeps,
    // AuthStoreSecretService.TheAppsKeyringHelperKeepsTheSameItems): the pair the defaults name,
    // else the items of an older version the bench began with; and the identity in the defaults.
    Stored stored()
    {
        Stored s;
        if (const auto slot = defaults->string(AuthStore::tokenPairDefaultsKey)) {
            const auto data = read(*slot);
            const auto pair = data ? AuthStore::decodeTokenPair(data->toUtf8()) : std::nullopt;
            // Only the write the defaults name counts.
            if (pair && pair->write == defaults->string(AuthStore::tokenPairWriteDefaultsKey)) {
                s.idToken = pair->idToken;
                s.refreshToken = pair->refreshToken;
            }
        } else {
            s.idToken = read(AuthStore::idTokenAccount);
            s.refreshToken = read(AuthStore::refreshTokenAccount);
        }
        s.email = defaults->string(AuthStore::emailDefaultsKey);
        s.uid = defaults->string(AuthStore::uidDefaultsKey);
        return s;
    }

    test::IsolatedEnvironment env;
    devgateway::DevAccountService service;
    std::unique_ptr<FaultyHelperRunner> runner;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<KeyringHelperKeychainBackend> backend;
    std::unique_ptr<AuthStore> store;
    std::unique_ptr<QSignalSpy> told;
    std::unique_ptr<QSignalSpy> left;
    Stored old;
    std::optional<QString> handedOut;

private:
    static QString expiredToken(double now)
    {
        const QByteArray payload = QByteArrayLiteral("{\"exp\":") + QByteArray::number(qint64(now) - 600) + "}";
        return QStringLiteral("eyJhbGciOiJub25lIn0.")
            + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            + QStringLiteral(".sig");
    }

    void put(const QString &account, const std::optional<QString> &value)
    {
        const auto removed = runTask(m_direct.deleteItem(AuthStore::keychainService, account));
        EXPECT_TRUE(removed && *removed != KeychainBackend::DeleteResult::failed);
        if (!value)
            return;
        EXPECT_EQ(runTask(m_direct.addData(value->toUtf8(), AuthStore::keychainService, account,
                      KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly)),
            true);
    }

    std::optional<QString> read(const QString &account)
    {
        const auto loaded = runTask(m_direct.loadData(AuthStore::keychainService, account), 20000);
        EXPECT_TRUE(m_direct.isKeyringAvailable());
        if (!loaded || !*loaded)
            return std::nullopt;
        return QString::fromUtf8(**loaded);
    }

    SecretServiceKeychainBackend m_direct;
};

} // namespace AuthStoreKeyringFaultTests

// Every fault at every step would be some 130 cases of several helper runs each; the faults
// fall in two kinds as the app sees them (no answer and no work done; no answer and the work
// done), so the table runs one of each kind at every step of every operation, and every fault
// at every step of the account switch, the operation that changes most.
TEST(AuthStoreKeyringFaults, OneFailedHelperRunLeavesTheStoredSessionWhole)
{
    if (qEnvironmentVariableIsEmpty("VANTREL_SECRET_SERVICE_TEST"))
        GTEST_SKIP()
            << "needs a private session bus with gnome-keyring (ctest VantrelTests.SecretServiceKeyringFaults)";
    using namespace AuthStoreKeyringFaultTests;
    Bench bench;
    const Stored nothing;
    for (const Operation operation :
        { Operation::signIn, Operation::accountSwitch, Operation::tokenRefresh, Operation::signOut }) {
        SCOPED_TRACE(operationName(operation));
        // Without a fault: every helper run of the operation, and the session it stores.
        bench.prepare(operation);
        bench.operate(operation);
        const int steps = bench.runner->runs;
        ASSERT_GT(steps, 0);
        EXPECT_EQ(bench.stored(), bench.meant(operation).value_or(nothing));
        EXPECT_EQ(bench.told->count(), 0);

        QList<Fault> faults { Fault::killedBefore, Fault::killedAfter };
        if (operation == Operation::accountSwitch)
            faults += { Fault::hung, Fault::unknownStatus, Fault::notExecutable, Fault::noKeyring };
        for (const Fault fault : faults) {
            for (int step = 1; step <= steps; ++step) {
                SCOPED_TRACE(
                    std::string(faultName(fault)) + " at run " + std::to_string(step) + " of " + std::to_string(steps));
                bench.prepare(operation);
                bench.runner->fault = fault;
                bench.runner->faultAt = step;
                bench.operate(operation);
                bench.runner->fault.reset();
                ASSERT_GE(bench.runner->runs, step);
                const std::optional<Stored> meant = bench.meant(operation);
                const Stored after = bench.stored();
                if (operation == Operation::signOut) {
                    EXPECT_EQ(after, nothing);
                    EXPECT_EQ(bench.left->count(), 0);
                } else {
                    EXPECT_TRUE(after == bench.old || after == *meant)
                        << "stored " << after << ", before " << bench.old << ", meant " << *meant;
                }
                if (operation == Operation::signIn || operation == Operation::accountSwitch) {
                    // This run goes on with the new session, kept in memory where the keyring failed.
                    EXPECT_TRUE(bench.store->isSignedIn());
                    EXPECT_EQ(bench.store->email(), meant->email);
                    EXPECT_EQ(runTask(bench.store->loadToken()), std::optional(meant->idToken));
                }
                EXPECT_EQ(bench.told->count(), 1);
                // The keyring is not silenced: the next call asks it again, and nobody is told again.
                runTask(GenericPasswordKeychainStore::loadData(AuthStore::keychainService, AuthStore::idTokenAccount));
                EXPECT_TRUE(bench.backend->isKeyringAvailable());
                EXPECT_EQ(bench.told->count(), 1);
            }
        }
    }
}

// A keyring that stays away from the first helper run on: nothing stored changes, a sign-out
// tells the user that the tokens are still there, and the user hears of the keyring once. Once
// it is back, the next sign-in is stored whole.
TEST(AuthStoreKeyringFaults, AKeyringThatStaysAwayChangesNothingAndASignOutSaysSo)
{
    if (qEnvironmentVariableIsEmpty("VANTREL_SECRET_SERVICE_TEST"))
        GTEST_SKIP()
            << "needs a private session bus with gnome-keyring (ctest VantrelTests.SecretServiceKeyringFaults)";
    using namespace AuthStoreKeyringFaultTests;
    Bench bench;
    const Stored third { QStringLiteral("id-c"), QStringLiteral("refresh-c"), QStringLiteral("c@example.org"),
        QStringLiteral("uid-c") };
    for (const Operation operation :
        { Operation::signIn, Operation::accountSwitch, Operation::tokenRefresh, Operation::signOut }) {
        SCOPED_TRACE(operationName(operation));
        bench.prepare(operation);
        bench.runner->fault = Fault::notExecutable;
        bench.runner->faultAt = 1;
        bench.runner->lasting = true;
        bench.operate(operation);
        bench.runner->fault.reset();
        bench.runner->lasting = false;
        Stored before = bench.old;
        if (operation == Operation::signOut) {
            // The identity goes from the defaults; the tokens stay, and the user is told.
            before.email.reset();
            before.uid.reset();
            EXPECT_EQ(bench.left->count(), 1);
        }
        EXPECT_EQ(bench.stored(), before);
        EXPECT_EQ(bench.told->count(), 1);

        EXPECT_TRUE(
            runVoidTask(bench.store->signIn(*third.idToken, *third.email, *third.uid, third.refreshToken), 60000));
        EXPECT_EQ(bench.stored(), third);
        EXPECT_TRUE(bench.backend->isKeyringAvailable());
        EXPECT_EQ(bench.told->count(), 1);
    }
}

// Two faults in a row: a run of the switch fails, and then one of the runs that put the old
// session back fails too. The keyring still holds the old session or the new one whole.
TEST(AuthStoreKeyringFaults, ASecondFaultWhilePuttingBackLeavesNoMix)
{
    if (qEnvironmentVariableIsEmpty("VANTREL_SECRET_SERVICE_TEST"))
        GTEST_SKIP()
            << "needs a private session bus with gnome-keyring (ctest VantrelTests.SecretServiceKeyringFaults)";
    using namespace AuthStoreKeyringFaultTests;
    Bench bench;
    bench.prepare(Operation::accountSwitch);
    bench.operate(Operation::accountSwitch);
    const int steps = bench.runner->runs;
    ASSERT_GT(steps, 0);
    for (const Fault second : { Fault::killedBefore, Fault::killedAfter }) {
        for (int step = 1; step <= steps; ++step) {
            for (int later = 1; later <= 4; ++later) {
                SCOPED_TRACE(std::string("killed before its work at run ") + std::to_string(step) + ", then "
                    + faultName(second) + " at run " + std::to_string(step + later));
                bench.prepare(Operation::accountSwitch);
                bench.runner->fault = Fault::killedBefore;
                bench.runner->faultAt = step;
                bench.runner->alsoFault = second;
                bench.runner->alsoAt = step + later;
                bench.operate(Operation::accountSwitch);
                bench.runner->fault.reset();
                bench.runner->alsoFault.reset();
                const std::optional<Stored> meant = bench.meant(Operation::accountSwitch);
                const Stored after = bench.stored();
                EXPECT_TRUE(after == bench.old || after == *meant)
                    << "stored " << after << ", before " << bench.old << ", meant " << *meant;
            }
        }
    }
}
