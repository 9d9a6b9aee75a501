#pragma once
// Generic-password keychain operations by service and account, over the process-wide
// keychain backend. Failures surface only as results; nothing throws or logs.

#include "VantrelKit/Platform/KeychainBackend.h"

namespace vantrel::GenericPasswordKeychainStore {

std::optional<QString> loadString(const QString &service, const QString &account);
// Replaces the item; on a failed add the previous value is put back. True when written.
bool saveString(const QString &value, const QString &service, const QString &account,
                KeychainBackend::Accessibility accessible = KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly);
// True when the item is gone afterwards (also when there was none).
bool deleteItem(const QString &service, const QString &account);

std::optional<QByteArray> loadData(const QString &service, const QString &account);
bool saveData(const QByteArray &data, const QString &service, const QString &account,
              KeychainBackend::Accessibility accessible);

} // namespace vantrel::GenericPasswordKeychainStore
