#include "VantrelKit/Platform/SecretServiceKeychainBackend.h"

#include "VantrelKit/Async/AsyncPromise.h"

#include <qt6keychain/keychain.h>

#include <QTimer>

namespace vantrel {

namespace {

// Starts a keychain job and waits for its end: its error, or nothing when the limit passed
// first. The caller owns the job (auto-delete off) and disposes of it with dispose().
QCoro::Task<std::optional<QKeychain::Error>> runJob(QKeychain::Job *job, int timeoutMs)
{
    auto outcome = AsyncPromise<std::optional<QKeychain::Error>>::create();
    QObject::connect(
        job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job *done) { outcome->resolve(done->error()); });
    QTimer::singleShot(timeoutMs, job, [outcome] { outcome->resolve(std::nullopt); });
    job->start();
    const std::optional<QKeychain::Error> error = co_await outcome->wait();
    co_return error;
}

// A finished job goes now; one that timed out deletes itself when it ends (deleting a job
// whose D-Bus call is still out would leave qtkeychain a dangling callback).
void dispose(QKeychain::Job *job, const std::optional<QKeychain::Error> &error)
{
    if (error)
        job->deleteLater();
    else
        job->setAutoDelete(true);
}

bool keyringMissing(const std::optional<QKeychain::Error> &error)
{
    return !error || *error == QKeychain::NoBackendAvailable || *error == QKeychain::NotImplemented
        || *error == QKeychain::OtherError;
}

} // namespace

SecretServiceKeychainBackend::SecretServiceKeychainBackend(int jobTimeoutMs, QObject *parent)
    : QObject(parent)
    , m_jobTimeoutMs(jobTimeoutMs)
{
}

void SecretServiceKeychainBackend::markUnavailable()
{
    if (m_unavailable)
        return;
    m_unavailable = true;
    Q_EMIT keyringUnavailable();
}

QCoro::Task<std::optional<QByteArray>> SecretServiceKeychainBackend::loadData(QString service, QString account)
{
    if (m_unavailable) {
        auto kept = co_await m_sessionOnly.loadData(service, account);
        co_return kept;
    }
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    job->setAutoDelete(false);
    const auto error = co_await runJob(job, m_jobTimeoutMs);
    std::optional<QByteArray> result;
    if (error == QKeychain::NoError)
        result = job->binaryData();
    dispose(job, error);
    if (keyringMissing(error)) {
        markUnavailable();
        auto kept = co_await m_sessionOnly.loadData(service, account);
        co_return kept;
    }
    co_return result;
}

QCoro::Task<bool> SecretServiceKeychainBackend::addData(
    QByteArray data, QString service, QString account, Accessibility accessible)
{
    if (!m_unavailable) {
        const auto existing = co_await loadData(service, account);
        if (existing)
            co_return false;
    }
    if (m_unavailable) {
        const bool kept = co_await m_sessionOnly.addData(data, service, account, accessible);
        co_return kept;
    }
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(data);
    job->setAutoDelete(false);
    const auto error = co_await runJob(job, m_jobTimeoutMs);
    dispose(job, error);
    if (keyringMissing(error)) {
        markUnavailable();
        const bool kept = co_await m_sessionOnly.addData(data, service, account, accessible);
        co_return kept;
    }
    co_return error == QKeychain::NoError;
}

QCoro::Task<KeychainBackend::DeleteResult> SecretServiceKeychainBackend::deleteItem(QString service, QString account)
{
    if (m_unavailable) {
        const auto result = co_await m_sessionOnly.deleteItem(service, account);
        co_return result;
    }
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    job->setAutoDelete(false);
    const auto error = co_await runJob(job, m_jobTimeoutMs);
    dispose(job, error);
    if (keyringMissing(error)) {
        markUnavailable();
        const auto result = co_await m_sessionOnly.deleteItem(service, account);
        co_return result;
    }
    if (error == QKeychain::EntryNotFound)
        co_return DeleteResult::notFound;
    co_return error == QKeychain::NoError ? DeleteResult::deleted : DeleteResult::failed;
}

} // namespace vantrel
