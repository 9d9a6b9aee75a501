#pragma once
// The system keyring as the app reaches it: each operation runs the keyring helper
// (vantrel-keyring, KeyringHelperProtocol.h), a child that does it over the Secret Service and
// ends, so the keyring's client libraries are never mapped into the app. It answers as
// SecretServiceKeychainBackend does: when no keyring answers, or the helper is missing or
// misbehaves, secrets are kept in memory for the session only, never written in the clear, and
// keyringUnavailable() is emitted once. Main thread; no nested event loop.

#include "Vantrel/Platform/ProcessRunner.h"

#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include <QObject>

#include <chrono>

namespace vantrel {

class KeyringHelperKeychainBackend final : public QObject, public KeychainBackend
{
    Q_OBJECT
public:
    // `helper`: the helper's path, empty when none was found. `limit`: how long one operation
    // may take, prompts to unlock the keyring included.
    explicit KeyringHelperKeychainBackend(QString helper, std::chrono::milliseconds limit = std::chrono::seconds(15),
        ProcessRunner *runner = nullptr, QObject *parent = nullptr);

    // The helper in the first of these folders that has it; empty when none does.
    static QString findHelper(const QStringList &folders);

    QCoro::Task<std::optional<QByteArray>> loadData(QString service, QString account) override;
    QCoro::Task<bool> addData(QByteArray data, QString service, QString account, Accessibility accessible) override;
    QCoro::Task<DeleteResult> deleteItem(QString service, QString account) override;

    bool isKeyringAvailable() const { return !m_unavailable; }

Q_SIGNALS:
    void keyringUnavailable();

private:
    struct Answer
    {
        int status = 0;
        QByteArray secret;
    };
    // The helper's answer, or none when no keyring answered through it (which marks the
    // keyring unavailable).
    QCoro::Task<std::optional<Answer>> ask(QString operation, QString service, QString account, QByteArray input);
    void markUnavailable();

    QString m_helper;
    std::chrono::milliseconds m_limit;
    ProcessRunner *m_runner;
    bool m_unavailable = false;
    InMemoryKeychainBackend m_sessionOnly;
};

} // namespace vantrel
