#pragma once
// The system keyring over the freedesktop Secret Service (qtkeychain). Each operation awaits
// its qtkeychain job's `finished` signal, with a time limit, and never spins an event loop of
// its own: an unlock prompt may stay open for long while the app goes on. When no keyring
// answers, secrets are kept in memory for the session only, never written in the clear, and
// keyringUnavailable() is emitted once so the app can tell the user.

#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include <QObject>

namespace vantrel {

class SecretServiceKeychainBackend final : public QObject, public KeychainBackend
{
    Q_OBJECT
public:
    explicit SecretServiceKeychainBackend(int jobTimeoutMs = 5000, QObject *parent = nullptr);

    QCoro::Task<std::optional<QByteArray>> loadData(QString service, QString account) override;
    QCoro::Task<bool> addData(QByteArray data, QString service, QString account, Accessibility accessible) override;
    QCoro::Task<DeleteResult> deleteItem(QString service, QString account) override;

    bool isKeyringAvailable() const { return !m_unavailable; }

Q_SIGNALS:
    void keyringUnavailable();

private:
    void markUnavailable();

    int m_jobTimeoutMs;
    bool m_unavailable = false;
    InMemoryKeychainBackend m_sessionOnly;
};

} // namespace vantrel
