#include "QtKeychainStore.h"

#include "VantrelKit/Logging/Logger.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace vantrel {

namespace {

// qtkeychain is asynchronous; callers of the store expect an answer, so each job runs to its
// end in a local loop. Jobs only talk to the keyring daemon, so the wait is short.
void runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

bool keyringMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
           || error == QKeychain::AccessDeniedByUser || error == QKeychain::AccessDenied
           || error == QKeychain::OtherError || error == QKeychain::CouldNotDeleteEntry;
}

} // namespace

KeychainStore &KeychainStore::shared()
{
    static QtKeychainStore store;
    return store;
}

void QtKeychainStore::noteKeyringUnavailable(const QString &reason)
{
    if (m_warned)
        return;
    m_warned = true;
    Logger::make(QStringLiteral("keychain"))
        .warning(QStringLiteral("keyring unavailable; secrets are kept for this session only"),
                 {{QStringLiteral("reason"), reason}});
}

std::optional<QString> QtKeychainStore::loadString(const QString &service, const QString &account)
{
    if (auto kept = m_session.loadString(service, account))
        return kept;
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    job.setInsecureFallback(false); // never a plain-text file
    runJob(job);
    if (job.error() == QKeychain::NoError)
        return job.textData();
    if (job.error() != QKeychain::EntryNotFound && keyringMissing(job.error()))
        noteKeyringUnavailable(job.errorString());
    return std::nullopt;
}

bool QtKeychainStore::saveString(const QString &value, const QString &service, const QString &account)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setInsecureFallback(false); // never a plain-text file
    job.setTextData(value);
    runJob(job);
    if (job.error() == QKeychain::NoError) {
        m_session.remove(service, account);
        return true;
    }
    noteKeyringUnavailable(job.errorString());
    return m_session.saveString(value, service, account);
}

bool QtKeychainStore::remove(const QString &service, const QString &account)
{
    m_session.remove(service, account);
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    job.setInsecureFallback(false); // never a plain-text file
    runJob(job);
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

} // namespace vantrel
