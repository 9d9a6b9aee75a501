#pragma once
// The system keyring over the freedesktop Secret Service (qtkeychain). When no keyring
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

    std::optional<QByteArray> loadData(const QString &service, const QString &account) override;
    bool addData(const QByteArray &data, const QString &service, const QString &account,
                 Accessibility accessible) override;
    DeleteResult deleteItem(const QString &service, const QString &account) override;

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
