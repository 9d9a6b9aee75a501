#pragma once
// Generic-password keychain operations by service and account, over the process-wide
// keychain backend. Each one is a task (the keyring may wait for the user); operations on the
// same item run one after the other in the order they were started, so a save is never
// interleaved with another save, load or delete of that item. Main thread only. Failures
// surface only as results; nothing throws or logs.
//
// A save leaves the keyring as it was or as it should be, never between: it reads what is
// there first and writes nothing when that read fails, and when a step of the write fails it
// puts back what it read (the failed step may have done its work all the same, as a helper
// that ended before it could answer).

#include "VantrelKit/Platform/KeychainBackend.h"

#include <QList>

namespace vantrel::GenericPasswordKeychainStore {

QCoro::Task<std::optional<QString>> loadString(QString service, QString account);
// Replaces the item; on a failed write the previous value (or its absence) is put back. True
// when written.
QCoro::Task<bool> saveString(QString value, QString service, QString account,
    KeychainBackend::Accessibility accessible = KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly);
// True when the item is gone afterwards (also when there was none).
QCoro::Task<bool> deleteItem(QString service, QString account);

QCoro::Task<std::optional<QByteArray>> loadData(QString service, QString account);
// The same, telling a keyring that did not answer from a missing item.
QCoro::Task<KeychainBackend::LoadResult> loadItem(QString service, QString account);
QCoro::Task<bool> saveData(
    QByteArray data, QString service, QString account, KeychainBackend::Accessibility accessible);

struct Item
{
    QString service;
    QString account;
    std::optional<QByteArray> data; // none: no item
};
// Writes items that belong together (a session's tokens) all or none: every item is read
// before any is written, and when one write fails every item is put back as it was read
// (each step of that tried again; when the old items cannot be put back, the new ones are
// written whole instead). True when all were written.
QCoro::Task<bool> saveItems(QList<Item> items,
    KeychainBackend::Accessibility accessible = KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly);
// Deletes the items; one whose delete fails is tried once more at once. True when all are gone.
QCoro::Task<bool> deleteItems(QList<Item> items);
// Makes the item hold `data`: whatever is there is deleted, then the new one added. Nothing is
// read first and nothing put back when a step fails: for an item that nobody reads until it has
// been written whole and made current elsewhere (the next copy of a session's tokens). True
// when written.
QCoro::Task<bool> overwriteItem(QByteArray data, QString service, QString account,
    KeychainBackend::Accessibility accessible = KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly);

} // namespace vantrel::GenericPasswordKeychainStore
