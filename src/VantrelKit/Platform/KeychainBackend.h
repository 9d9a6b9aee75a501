#pragma once
// Generic-password items of the system keyring, by service and account.
//
// One process-wide backend serves every secret of the app: the Secret Service (through
// qtkeychain) in the app, an in-memory store in tests and tools. Operations are tasks: a
// keyring may show a prompt and answer much later, and the caller's thread keeps running its
// event loop meanwhile (no nested loop). Main thread only; failures are results, never thrown.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vantrel {

class KeychainBackend
{
public:
    // When an item may be read; only the strictest class is used by the app.
    enum class Accessibility { afterFirstUnlockThisDeviceOnly };

    virtual ~KeychainBackend() = default;
    // The item's data; none when there is no item or the keyring did not answer.
    virtual QCoro::Task<std::optional<QByteArray>> loadData(QString service, QString account) = 0;
    // What a load found, telling a keyring that did not answer (nothing is known of the item)
    // from a missing item. The default reads through loadData, so it never fails.
    struct LoadResult
    {
        enum class Status { found, notFound, failed };
        Status status = Status::notFound;
        QByteArray data;
    };
    virtual QCoro::Task<LoadResult> loadItem(QString service, QString account);
    // Adds an item; false when one exists already or the keyring refused.
    virtual QCoro::Task<bool> addData(QByteArray data, QString service, QString account, Accessibility accessible) = 0;
    enum class DeleteResult { deleted, notFound, failed };
    virtual QCoro::Task<DeleteResult> deleteItem(QString service, QString account) = 0;

    // The process-wide backend: the in-memory one until the app installs another. Hold the
    // pointer across an operation, so a backend replaced meanwhile stays alive until it ends.
    static std::shared_ptr<KeychainBackend> shared();
    static void setShared(std::shared_ptr<KeychainBackend> backend);
};

} // namespace vantrel
