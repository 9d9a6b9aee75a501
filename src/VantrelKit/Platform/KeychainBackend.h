#pragma once
// Generic-password items of the system keyring, by service and account.
//
// One process-wide backend serves every secret of the app: the Secret Service (through
// qtkeychain) in the app, an in-memory store in tests and tools. Operations are synchronous,
// as their callers expect; the Secret Service backend waits for its D-Bus job with a limit.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

class KeychainBackend
{
public:
    // When an item may be read; only the strictest class is used by the app.
    enum class Accessibility { afterFirstUnlockThisDeviceOnly };

    virtual ~KeychainBackend() = default;
    virtual std::optional<QByteArray> loadData(const QString &service, const QString &account) = 0;
    // Adds an item; false when one exists already or the keyring refused.
    virtual bool addData(const QByteArray &data, const QString &service, const QString &account,
                         Accessibility accessible) = 0;
    enum class DeleteResult { deleted, notFound, failed };
    virtual DeleteResult deleteItem(const QString &service, const QString &account) = 0;

    // The process-wide backend: the in-memory one until the app installs another.
    static KeychainBackend &shared();
    static void setShared(std::shared_ptr<KeychainBackend> backend);
};

} // namespace vantrel
