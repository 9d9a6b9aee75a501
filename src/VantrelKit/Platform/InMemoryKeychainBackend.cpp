#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

namespace vantrel {

QCoro::Task<void> InMemoryKeychainBackend::answerTurn()
{
    if (const auto gate = m_gate) {
        ++m_held;
        co_await gate->wait();
        --m_held;
    }
}

void InMemoryKeychainBackend::holdAnswers()
{
    if (!m_gate)
        m_gate = AsyncPromise<bool>::create();
}

void InMemoryKeychainBackend::releaseAnswers()
{
    if (const auto gate = std::exchange(m_gate, nullptr))
        gate->resolve(true);
}

QCoro::Task<std::optional<QByteArray>> InMemoryKeychainBackend::loadData(QString service, QString account)
{
    co_await answerTurn();
    ++m_answered;
    const auto it = m_items.constFind({ service, account });
    if (it == m_items.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> InMemoryKeychainBackend::addData(QByteArray data, QString service, QString account, Accessibility)
{
    co_await answerTurn();
    ++m_answered;
    if (m_failAdds > 0) {
        --m_failAdds;
        co_return false;
    }
    if (m_items.contains({ service, account }))
        co_return false;
    m_items.insert({ service, account }, data);
    co_return true;
}

QCoro::Task<KeychainBackend::DeleteResult> InMemoryKeychainBackend::deleteItem(QString service, QString account)
{
    co_await answerTurn();
    ++m_answered;
    co_return m_items.remove({ service, account }) > 0 ? DeleteResult::deleted : DeleteResult::notFound;
}

} // namespace vantrel
