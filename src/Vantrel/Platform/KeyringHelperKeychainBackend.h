#pragma once
// The system keyring as the app reaches it: each operation runs the keyring helper
// (vantrel-keyring, KeyringHelperProtocol.h), a child that does it over the Secret Service and
// ends, so the keyring's client libraries are never mapped into the app. Main thread; no nested
// event loop.
//
// An operation the helper does not answer (no helper, no keyring, a locked keyring, a crash, an
// unknown status, too much output, no end in time) fails: a load finds nothing (loadItem says it failed), an add
// and a delete report failure, so the callers' own rules decide what is kept and where. Nothing
// is kept in memory here and nothing is ever written in the clear. Each operation asks the helper
// again, so one failure never silences the keyring for the rest of the session;
// keyringUnavailable() is emitted at the first failure only, so the user is told once. A helper
// still running when the app ends is ended with it.

#include "Vantrel/Platform/ProcessRunner.h"

#include "VantrelKit/Platform/KeychainBackend.h"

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
    QCoro::Task<LoadResult> loadItem(QString service, QString account) override;
    QCoro::Task<bool> addData(QByteArray data, QString service, QString account, Accessibility accessible) override;
    QCoro::Task<DeleteResult> deleteItem(QString service, QString account) override;

    // Whether the last operation got the keyring's answer.
    bool isKeyringAvailable() const { return m_available; }

Q_SIGNALS:
    void keyringUnavailable();

private:
    struct Answer
    {
        int status = 0;
        QByteArray secret;
    };
    // The helper's answer, or none when no keyring answered through it.
    QCoro::Task<std::optional<Answer>> ask(QString operation, QString service, QString account, QByteArray input);
    void noteAnswer(bool answered);

    QString m_helper;
    std::chrono::milliseconds m_limit;
    ProcessRunner *m_runner;
    bool m_available = true;
    bool m_told = false;
};

} // namespace vantrel
