#include "Vantrel/Platform/KeyringHelperKeychainBackend.h"

#include "VantrelKit/Platform/KeyringHelperProtocol.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace vantrel {

namespace Protocol = KeyringHelperProtocol;

KeyringHelperKeychainBackend::KeyringHelperKeychainBackend(
    QString helper, std::chrono::milliseconds limit, ProcessRunner *runner, QObject *parent)
    : QObject(parent)
    , m_helper(std::move(helper))
    , m_limit(limit)
    , m_runner(runner ? runner : &ProcessRunner::system())
{
}

QString KeyringHelperKeychainBackend::findHelper(const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QFileInfo candidate(QDir(folder).filePath(QLatin1String(Protocol::programName)));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return {};
}

void KeyringHelperKeychainBackend::noteAnswer(bool answered)
{
    m_available = answered;
    if (answered || m_told)
        return;
    m_told = true;
    Q_EMIT keyringUnavailable();
}

QCoro::Task<std::optional<KeyringHelperKeychainBackend::Answer>> KeyringHelperKeychainBackend::ask(
    QString operation, QString service, QString account, QByteArray input)
{
    QPointer<KeyringHelperKeychainBackend> self(this);
    std::optional<Answer> answer;
    if (!m_helper.isEmpty()) {
        ProcessSpec spec;
        spec.program = m_helper;
        spec.arguments = { operation, service, account };
        // The helper finds the session bus and the keyring as the app does.
        spec.environment = QProcessEnvironment::systemEnvironment();
        spec.timeout = m_limit;
        spec.outputCap = Protocol::secretCap;
        // An operation the app no longer waits for has no one to answer.
        spec.endsWithApp = true;
        if (operation == Protocol::add)
            spec.standardInput = input;
        const ProcessOutcome outcome = co_await m_runner->run(std::move(spec));
        // A locked keyring (Protocol::locked) kept nothing either: it counts, and is told, as none.
        const bool known = outcome.exitCode == Protocol::done || outcome.exitCode == Protocol::notFound
            || outcome.exitCode == Protocol::failed;
        if (outcome.status == ProcessOutcome::Status::exited && !outcome.signaled && known && !outcome.outputTruncated)
            answer = Answer { outcome.exitCode, outcome.standardOutput };
    }
    if (self)
        self->noteAnswer(answer.has_value());
    co_return answer;
}

QCoro::Task<KeychainBackend::LoadResult> KeyringHelperKeychainBackend::loadItem(QString service, QString account)
{
    const std::optional<Answer> answer = co_await ask(Protocol::load, service, account, {});
    LoadResult result;
    if (!answer || answer->status == Protocol::failed)
        result.status = LoadResult::Status::failed;
    else if (answer->status == Protocol::done)
        result = LoadResult { LoadResult::Status::found, answer->secret };
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> KeyringHelperKeychainBackend::loadData(QString service, QString account)
{
    const LoadResult loaded = co_await loadItem(std::move(service), std::move(account));
    std::optional<QByteArray> secret;
    if (loaded.status == LoadResult::Status::found)
        secret = loaded.data;
    co_return secret;
}

QCoro::Task<bool> KeyringHelperKeychainBackend::addData(
    QByteArray data, QString service, QString account, Accessibility accessible)
{
    Q_UNUSED(accessible) // the helper stores every item with the strictest class
    const std::optional<Answer> answer = co_await ask(Protocol::add, service, account, data);
    co_return answer && answer->status == Protocol::done;
}

QCoro::Task<KeychainBackend::DeleteResult> KeyringHelperKeychainBackend::deleteItem(QString service, QString account)
{
    const std::optional<Answer> answer = co_await ask(Protocol::remove, service, account, {});
    if (!answer)
        co_return DeleteResult::failed;
    if (answer->status == Protocol::done)
        co_return DeleteResult::deleted;
    co_return answer->status == Protocol::notFound ? DeleteResult::notFound : DeleteResult::failed;
}

} // namespace vantrel
