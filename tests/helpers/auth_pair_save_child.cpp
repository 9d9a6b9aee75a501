// The account's store in a process of its own, quit or killed by the test while it saves a new
// pair of tokens: it reads the stored session as the app does at start, then saves (an account
// switch, or a renewed ID token that keeps the refresh token), through the keyring helper given.
// SIGTERM ends it as the app's termination signal does. It says "ready" once the session is
// read and "saved" once the save has ended, and then ends. With "read" it says what a start finds instead,
// "session <ID token> <refresh token> <e-mail> <user id>" ("-" for none) or "no session", and
// ends.
//
// Usage: auth-pair-save-child <keyring helper> <defaults file> <switch|renew|read>

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Platform/KeyringHelperKeychainBackend.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/TerminationSignalWatcher.h"

#include "VantrelKit/Async/Detached.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

void say(const char *what)
{
    std::puts(what);
    std::fflush(stdout);
}

QCoro::Task<void> readThenSave(vantrel::AuthStore &store, QString operation)
{
    co_await store.restore();
    if (operation == QLatin1String("read")) {
        const std::optional<vantrel::StoredAuthSnapshot> found = co_await store.currentSnapshot();
        if (found && store.isSignedIn())
            say(QStringLiteral("session %1 %2 %3 %4")
                    .arg(found->token, found->refreshToken.value_or(QStringLiteral("-")), found->email, found->uid)
                    .toUtf8()
                    .constData());
        else
            say("no session");
        QCoreApplication::exit(0);
        co_return;
    }
    say("ready");
    if (operation == QLatin1String("switch"))
        co_await store.signIn(QStringLiteral("id-b"), QStringLiteral("b@example.org"), QStringLiteral("uid-b"),
            QStringLiteral("refresh-b"));
    else
        co_await store.storeToken(QStringLiteral("id-a2"));
    say("saved");
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    vantrel::KeychainBackend::setShared(std::make_shared<vantrel::KeyringHelperKeychainBackend>(
        QString::fromLocal8Bit(argv[1]), std::chrono::seconds(120)));
    vantrel::AuthStore store(std::make_shared<vantrel::UserDefaults>(QString::fromLocal8Bit(argv[2])));
    vantrel::TerminationSignalWatcher watcher(vantrel::TerminationSignalWatcher::Hooks {
        {}, [] { QCoreApplication::quit(); }, {}, std::chrono::milliseconds(3000) });
    watcher.install(SIGTERM);
    // Inside the event loop, so that an end asked for at once still ends it.
    const QString operation = QString::fromLocal8Bit(argv[3]);
    QTimer::singleShot(0, &store,
        [&store, operation] { vantrel::runDetached(readThenSave(store, operation), QStringLiteral("save a pair")); });
    return QCoreApplication::exec();
}
