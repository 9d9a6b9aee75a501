#include "VantrelKit/Security/GenericPasswordKeychainStore.h"

#include "VantrelKit/Async/AsyncPromise.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <memory>
#include <vector>

namespace vantrel::GenericPasswordKeychainStore {

namespace {

// One turn on an item: waits for the operations on it started before, and lets the next one
// go when it is destroyed.
class ItemTurn
{
public:
    ItemTurn(const QString &service, const QString &account)
        : m_key(keyOf(service, account))
    {
        m_previous = tails().value(m_key);
        m_mine = AsyncPromise<bool>::create();
        tails().insert(m_key, m_mine);
    }
    ~ItemTurn()
    {
        m_mine->resolve(true);
        if (tails().value(m_key) == m_mine)
            tails().remove(m_key);
    }
    ItemTurn(const ItemTurn &) = delete;
    ItemTurn &operator=(const ItemTurn &) = delete;

    static QString keyOf(const QString &service, const QString &account) { return service + QChar(0) + account; }

    // Without an earlier operation this finishes at once, so a backend that answers at once
    // (the in-memory one) keeps the whole operation synchronous.
    QCoro::Task<void> wait()
    {
        if (const auto previous = std::exchange(m_previous, nullptr))
            co_await previous->wait();
    }

private:
    static QHash<QString, std::shared_ptr<AsyncPromise<bool>>> &tails()
    {
        static QHash<QString, std::shared_ptr<AsyncPromise<bool>>> map;
        return map;
    }

    QString m_key;
    std::shared_ptr<AsyncPromise<bool>> m_previous;
    std::shared_ptr<AsyncPromise<bool>> m_mine;
};

using ItemTurns = std::vector<std::unique_ptr<ItemTurn>>;

// The turns on several items, every one taken before the first wait, so two operations over
// overlapping items keep one order. An item listed twice takes one turn: a second would wait
// for the first, which this operation holds until it ends.
QCoro::Task<ItemTurns> takeTurns(QList<Item> items)
{
    ItemTurns turns;
    QSet<QString> taken;
    for (const Item &item : items) {
        const QString key = ItemTurn::keyOf(item.service, item.account);
        if (taken.contains(key))
            continue;
        taken.insert(key);
        turns.push_back(std::make_unique<ItemTurn>(item.service, item.account));
    }
    for (const auto &turn : turns)
        co_await turn->wait();
    co_return turns;
}

std::optional<QString> decodeUtf8(const std::optional<QByteArray> &data)
{
    if (!data)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(*data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// How often a step that puts items back is tried before the next way out is taken.
constexpr int repairAttempts = 3;

// One item made to hold `data` (or no item): its old one deleted, the new one added. Tried up
// to `attempts` times as a whole, since a failed run may have done its work all the same.
QCoro::Task<bool> putItem(KeychainBackend &backend, QString service, QString account, std::optional<QByteArray> data,
    KeychainBackend::Accessibility accessible, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto removed = co_await backend.deleteItem(service, account);
        if (removed == KeychainBackend::DeleteResult::failed)
            continue;
        if (!data)
            co_return true;
        // Named before it is tested (docs/coroutines.md, rule 5).
        const bool added = co_await backend.addData(*data, service, account, accessible);
        if (added)
            co_return true;
    }
    co_return false;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> loadData(QString service, QString account)
{
    ItemTurn turn(service, account);
    co_await turn.wait();
    const auto backend = KeychainBackend::shared();
    const auto data = co_await backend->loadData(service, account);
    co_return data;
}

QCoro::Task<KeychainBackend::LoadResult> loadItem(QString service, QString account)
{
    ItemTurn turn(service, account);
    co_await turn.wait();
    const auto backend = KeychainBackend::shared();
    const KeychainBackend::LoadResult loaded = co_await backend->loadItem(service, account);
    co_return loaded;
}

QCoro::Task<std::optional<QString>> loadString(QString service, QString account)
{
    const auto data = co_await loadData(service, account);
    co_return decodeUtf8(data);
}

QCoro::Task<bool> saveData(QByteArray data, QString service, QString account, KeychainBackend::Accessibility accessible)
{
    QList<Item> items;
    items.append(Item { std::move(service), std::move(account), std::move(data) });
    const bool saved = co_await saveItems(std::move(items), accessible);
    co_return saved;
}

QCoro::Task<bool> saveString(QString value, QString service, QString account, KeychainBackend::Accessibility accessible)
{
    const bool saved = co_await saveData(value.toUtf8(), service, account, accessible);
    co_return saved;
}

QCoro::Task<bool> deleteItem(QString service, QString account)
{
    ItemTurn turn(service, account);
    co_await turn.wait();
    const auto backend = KeychainBackend::shared();
    const auto result = co_await backend->deleteItem(service, account);
    co_return result != KeychainBackend::DeleteResult::failed;
}

QCoro::Task<bool> saveItems(QList<Item> items, KeychainBackend::Accessibility accessible)
{
    const ItemTurns turns = co_await takeTurns(items);
    const auto backend = KeychainBackend::shared();

    QList<std::optional<QByteArray>> previous;
    for (const Item &item : items) {
        const KeychainBackend::LoadResult loaded = co_await backend->loadItem(item.service, item.account);
        // Nothing is written that could not be put back.
        if (loaded.status == KeychainBackend::LoadResult::Status::failed)
            co_return false;
        previous.append(loaded.status == KeychainBackend::LoadResult::Status::found
                ? std::optional<QByteArray>(loaded.data)
                : std::nullopt);
    }

    qsizetype touched = 0;
    bool written = true;
    for (const Item &item : items) {
        ++touched;
        const bool put = co_await putItem(*backend, item.service, item.account, item.data, accessible, 1);
        if (!put) {
            written = false;
            break;
        }
    }
    if (written)
        co_return true;
    // The failed step may have done its work before it failed: every item it or an earlier
    // step touched gets what was read back. A step of that may fail too: it is tried again,
    // and when the old items cannot all be put back the new ones are written whole instead,
    // so the items are never left half old and half new.
    bool restored = true;
    for (qsizetype i = touched - 1; i >= 0 && restored; --i) {
        const Item &item = items.at(i);
        restored = co_await putItem(*backend, item.service, item.account, previous.at(i), accessible, repairAttempts);
    }
    if (restored)
        co_return false;
    bool forward = true;
    for (const Item &item : items) {
        const bool put = co_await putItem(*backend, item.service, item.account, item.data, accessible, repairAttempts);
        if (!put) {
            forward = false;
            break;
        }
    }
    co_return forward;
}

QCoro::Task<bool> overwriteItem(
    QByteArray data, QString service, QString account, KeychainBackend::Accessibility accessible)
{
    ItemTurn turn(service, account);
    co_await turn.wait();
    const auto backend = KeychainBackend::shared();
    const bool written = co_await putItem(*backend, service, account, data, accessible, 1);
    co_return written;
}

QCoro::Task<bool> deleteItems(QList<Item> items)
{
    const ItemTurns turns = co_await takeTurns(items);
    const auto backend = KeychainBackend::shared();
    bool allGone = true;
    for (const Item &item : items) {
        auto result = co_await backend->deleteItem(item.service, item.account);
        // A helper that ended before it answered may have deleted the item: asking again tells.
        if (result == KeychainBackend::DeleteResult::failed)
            result = co_await backend->deleteItem(item.service, item.account);
        if (result == KeychainBackend::DeleteResult::failed)
            allGone = false;
    }
    co_return allGone;
}

} // namespace vantrel::GenericPasswordKeychainStore
