// vantrel-keyring: one operation on the Secret Service, for the app. qtkeychain reaches the
// keyring through libsecret, GLib's GIO and libgcrypt, about 3 MiB of resident memory once
// mapped into a process and never unmapped; the app asks this child instead, which ends when
// the operation does. KeyringHelperProtocol.h describes the command line and exit statuses.

#include "VantrelKit/Platform/KeyringHelperProtocol.h"
#include "VantrelKit/Platform/SecretServiceKeychainBackend.h"

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

using namespace vantrel;
namespace Protocol = KeyringHelperProtocol;

bool writeAll(const QByteArray &data)
{
    return std::fwrite(data.constData(), 1, size_t(data.size()), stdout) == size_t(data.size())
        && std::fflush(stdout) == 0;
}

// Whether the default collection is locked. A locked keyring whose unlock prompt was dismissed
// (or could not show) answers a lookup as if the item were missing and refuses writes; told
// apart here so that the app can say the keyring is not there rather than "no item".
bool defaultCollectionLocked()
{
    QDBusInterface properties(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets/aliases/default"), QStringLiteral("org.freedesktop.DBus.Properties"));
    if (!properties.isValid())
        return false;
    properties.setTimeout(5000);
    const QDBusReply<QDBusVariant> reply = properties.call(
        QStringLiteral("Get"), QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked"));
    return reply.isValid() && reply.value().variant().toBool();
}

int unlessLocked(int status)
{
    return defaultCollectionLocked() ? Protocol::locked : status;
}

QCoro::Task<int> runOperation(
    SecretServiceKeychainBackend &keyring, QString operation, QString service, QString account, QByteArray secret)
{
    if (operation == Protocol::load) {
        const std::optional<QByteArray> data = co_await keyring.loadData(service, account);
        if (!keyring.isKeyringAvailable())
            co_return Protocol::noKeyring;
        if (!data)
            co_return unlessLocked(Protocol::notFound);
        co_return writeAll(*data) ? Protocol::done : Protocol::failed;
    }
    if (operation == Protocol::add) {
        const bool added = co_await keyring.addData(
            secret, service, account, KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly);
        if (!keyring.isKeyringAvailable())
            co_return Protocol::noKeyring;
        // The backend adds only where no item is: a refusal is told apart by reading back.
        if (added)
            co_return Protocol::done;
        const std::optional<QByteArray> existing = co_await keyring.loadData(service, account);
        co_return existing ? Protocol::notFound : unlessLocked(Protocol::failed);
    }
    const KeychainBackend::DeleteResult result = co_await keyring.deleteItem(service, account);
    if (!keyring.isKeyringAvailable())
        co_return Protocol::noKeyring;
    switch (result) {
    case KeychainBackend::DeleteResult::deleted:
        co_return Protocol::done;
    case KeychainBackend::DeleteResult::notFound:
        co_return unlessLocked(Protocol::notFound);
    case KeychainBackend::DeleteResult::failed:
        break;
    }
    co_return unlessLocked(Protocol::failed);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString operation = arguments.value(0);
    if (arguments.size() != 3
        || (operation != Protocol::load && operation != Protocol::add && operation != Protocol::remove)) {
        std::fputs("usage: vantrel-keyring load|add|delete <service> <account>\n", stderr);
        return Protocol::usage;
    }
    QByteArray secret;
    if (operation == Protocol::add) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            return Protocol::usage;
        secret = input.read(Protocol::secretCap + 1);
        if (secret.size() > Protocol::secretCap) {
            std::fputs("vantrel-keyring: the secret is too large\n", stderr);
            return Protocol::usage;
        }
    }

    SecretServiceKeychainBackend keyring;
    std::optional<QCoro::Task<void>> running;
    // Started inside the event loop, so that an answer that comes at once still ends it.
    QTimer::singleShot(0, &app, [&] {
        running = runOperation(keyring, operation, arguments.at(1), arguments.at(2), secret).then([](int status) {
            QCoreApplication::exit(status);
        });
    });
    return app.exec();
}
