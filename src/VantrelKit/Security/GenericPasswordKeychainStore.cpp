#include "VantrelKit/Security/GenericPasswordKeychainStore.h"

#include "VantrelKit/Async/AsyncPromise.h"

#include <QHash>
#include <QStringDecoder>

namespace vantrel::GenericPasswordKeychainStore {

namespace {

// One turn on an item: waits for the operations on it started before, and lets the next one
// go when it is destroyed.
class ItemTurn
{
public:
    ItemTurn(const QString &service, const QString &account)
        : m_key(service + QChar(0) + account)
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

} // namespace

QCoro::Task<std::optional<QByteArray>> loadData(QString service, QString account)
{
    ItemTurn turn(service, account);
    co_await turn.wait();
    const auto backend = KeychainBackend::shared();
    const auto data = co_await backend->loadData(service, account);
    co_return data;
}

QCoro::Task<std::optional<QString>> loadString(QString service, QString account)
{
    const auto data = co_await loadData(service, account);
    co_return decodeUtf8(data);
}

QCoro::Task<bool> saveData(QByteArray data, QString service, QString account, KeychainBackend::Accessibility accessible)
{
    ItemTurn turn(service, account);
    co_await turn.wait();
    const auto backend = KeychainBackend::shared();
    const auto previous = co_await backend->loadData(service, account);
    const auto removed = co_await backend->deleteItem(service, account);
    if (removed == KeychainBackend::DeleteResult::failed)
        co_return false;
    const bool added = co_await backend->addData(data, service, account, accessible);
    if (added)
        co_return true;
    if (previous) {
        co_await backend->deleteItem(service, account);
        co_await backend->addData(*previous, service, account, accessible);
    }
    co_return false;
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

} // namespace vantrel::GenericPasswordKeychainStore
