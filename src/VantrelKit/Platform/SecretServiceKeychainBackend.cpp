#include "VantrelKit/Platform/SecretServiceKeychainBackend.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace vantrel {

namespace {

// Runs a keychain job to its end (or the limit) and returns its error; the job deletes itself.
QKeychain::Error runJob(QKeychain::Job *job, int timeoutMs, bool *timedOut)
{
    QEventLoop loop;
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        finished = true;
        error = done->error();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    *timedOut = !finished;
    return error;
}

bool keyringMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError;
}

} // namespace

SecretServiceKeychainBackend::SecretServiceKeychainBackend(int jobTimeoutMs, QObject *parent)
    : QObject(parent), m_jobTimeoutMs(jobTimeoutMs)
{
}

void SecretServiceKeychainBackend::markUnavailable()
{
    if (m_unavailable)
        return;
    m_unavailable = true;
    Q_EMIT keyringUnavailable();
}

std::optional<QByteArray> SecretServiceKeychainBackend::loadData(const QString &service, const QString &account)
{
    if (m_unavailable)
        return m_sessionOnly.loadData(service, account);
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    job->setAutoDelete(false);
    bool timedOut = false;
    const auto error = runJob(job, m_jobTimeoutMs, &timedOut);
    std::optional<QByteArray> result;
    if (!timedOut && error == QKeychain::NoError)
        result = job->binaryData();
    job->deleteLater();
    if (timedOut || keyringMissing(error)) {
        markUnavailable();
        return m_sessionOnly.loadData(service, account);
    }
    return result;
}

bool SecretServiceKeychainBackend::addData(const QByteArray &data, const QString &service, const QString &account,
                                           Accessibility accessible)
{
    if (m_unavailable)
        return m_sessionOnly.addData(data, service, account, accessible);
    if (loadData(service, account))
        return false;
    if (m_unavailable)
        return m_sessionOnly.addData(data, service, account, accessible);
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(data);
    job->setAutoDelete(false);
    bool timedOut = false;
    const auto error = runJob(job, m_jobTimeoutMs, &timedOut);
    job->deleteLater();
    if (timedOut || keyringMissing(error)) {
        markUnavailable();
        return m_sessionOnly.addData(data, service, account, accessible);
    }
    return error == QKeychain::NoError;
}

KeychainBackend::DeleteResult SecretServiceKeychainBackend::deleteItem(const QString &service, const QString &account)
{
    if (m_unavailable)
        return m_sessionOnly.deleteItem(service, account);
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    job->setAutoDelete(false);
    bool timedOut = false;
    const auto error = runJob(job, m_jobTimeoutMs, &timedOut);
    job->deleteLater();
    if (timedOut || keyringMissing(error)) {
        markUnavailable();
        return m_sessionOnly.deleteItem(service, account);
    }
    if (error == QKeychain::EntryNotFound)
        return DeleteResult::notFound;
    return error == QKeychain::NoError ? DeleteResult::deleted : DeleteResult::failed;
}

} // namespace vantrel
