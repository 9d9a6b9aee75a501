#pragma once
// Generic-password keychain operations by service and account, over the process-wide
// keychain backend. Each one is a task (the keyring may wait for the user); operations on the
// same item run one after the other in the order they were started, so a save is never
// interleaved with another save, load or delete of that item. Main thread only. Failures
// surface only as results; nothing throws or logs.

#include "VantrelKit/Platform/KeychainBackend.h"

namespace vantrel::GenericPasswordKeychainStore {

QCoro::Task<std::optional<QString>> loadString(QString service, QString account);
// Replaces the item; on a failed add the previous value is put back. True when written.
QCoro::Task<bool> saveString(QString value, QString service, QString account,
    KeychainBackend::Accessibility accessible = KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly);
// True when the item is gone afterwards (also when there was none).
QCoro::Task<bool> deleteItem(QString service, QString account);

QCoro::Task<std::optional<QByteArray>> loadData(QString service, QString account);
QCoro::Task<bool> saveData(
    QByteArray data, QString service, QString account, KeychainBackend::Accessibility accessible);

} // namespace vantrel::GenericPasswordKeychainStore
