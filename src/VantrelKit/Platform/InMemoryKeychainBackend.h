#pragma once
// A keyring that lives for the process only: tests, tools, and the app when no Secret
// Service is available (a secret is then never written to disk). Answers at once, unless a
// test holds the answers back to play a keyring that is waiting for the user.

#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Platform/KeychainBackend.h"

#include <QHash>
#include <QPair>

namespace vantrel {

class InMemoryKeychainBackend final : public KeychainBackend
{
public:
    QCoro::Task<std::optional<QByteArray>> loadData(QString service, QString account) override;
    QCoro::Task<bool> addData(QByteArray data, QString service, QString account, Accessibility) override;
    QCoro::Task<DeleteResult> deleteItem(QString service, QString account) override;

    // Test hook: make the next `count` adds fail, as a locked keyring would.
    void failNextAdds(int count) { m_failAdds = count; }
    // Test hook: operations started from now on wait until releaseAnswers(), which lets them
    // finish from the event loop (as a keyring prompt does).
    void holdAnswers();
    void releaseAnswers();
    // Operations waiting for releaseAnswers().
    int heldOperations() const { return m_held; }
    // Operations that have finished.
    int answeredOperations() const { return m_answered; }

private:
    QCoro::Task<void> answerTurn();

    QHash<QPair<QString, QString>, QByteArray> m_items;
    int m_failAdds = 0;
    std::shared_ptr<AsyncPromise<bool>> m_gate;
    int m_held = 0;
    int m_answered = 0;
};

} // namespace vantrel
