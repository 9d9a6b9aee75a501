// vantrel-keyring: one operation on the Secret Service, for the app. qtkeychain reaches the
// keyring through libsecret, GLib's GIO and libgcrypt, about 3 MiB of resident memory once
// mapped into a process and never unmapped; the app asks this child instead, which ends when
// the operation does. KeyringHelperProtocol.h describes the command line and exit statuses.

#include "VantrelKit/Platform/KeyringHelperProtocol.h"
#include "VantrelKit/Platform/SecretServiceKeychainBackend.h"

#include <QCoreApplication>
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

QCoro::Task<int> runOperation(
    SecretServiceKeychainBackend &keyring, QString operation, QString service, QString account, QByteArray secret)
{
    if (operation == Protocol::load) {
        const std::optional<QByteArray> data = co_await keyring.loadData(service, account);
        if (!keyring.isKeyringAvailable())
            co_return Protocol::noKeyring;
        if (!data)
            co_return Protocol::notFound;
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
        co_return existing ? Protocol::notFound : Protocol::failed;
    }
    const KeychainBackend::DeleteResult result = co_await keyring.deleteItem(service, account);
    if (!keyring.isKeyringAvailable())
        co_return Protocol::noKeyring;
    switch (result) {
    case KeychainBackend::DeleteResult::deleted:
        co_return Protocol::done;
    case KeychainBackend::DeleteResult::notFound:
        co_return Protocol::notFound;
    case KeychainBackend::DeleteResult::failed:
        break;
    }
    co_return Protocol::failed;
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
