#include "Vantrel/Platform/KeyringHelperKeychainBackend.h"

#include "VantrelKit/Platform/KeyringHelperProtocol.h"

#include <QDir>
#include <QFileInfo>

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

void KeyringHelperKeychainBackend::markUnavailable()
{
    if (m_unavailable)
        return;
    m_unavailable = true;
    Q_EMIT keyringUnavailable();
}

QCoro::Task<std::optional<KeyringHelperKeychainBackend::Answer>> KeyringHelperKeychainBackend::ask(
    QString operation, QString service, QString account, QByteArray input)
{
    std::optional<Answer> answer;
    if (!m_helper.isEmpty()) {
        ProcessSpec spec;
        spec.program = m_helper;
        spec.arguments = { operation, service, account };
        // The helper finds the session bus and the keyring as the app does.
        spec.environment = QProcessEnvironment::systemEnvironment();
        spec.timeout = m_limit;
        spec.outputCap = Protocol::secretCap;
        if (operation == Protocol::add)
            spec.standardInput = input;
        const ProcessOutcome outcome = co_await m_runner->run(std::move(spec));
        const bool known = outcome.exitCode == Protocol::done || outcome.exitCode == Protocol::notFound
            || outcome.exitCode == Protocol::failed;
        if (outcome.status == ProcessOutcome::Status::exited && !outcome.signaled && known && !outcome.outputTruncated)
            answer = Answer { outcome.exitCode, outcome.standardOutput };
    }
    if (!answer)
        markUnavailable();
    co_return answer;
}

QCoro::Task<std::optional<QByteArray>> KeyringHelperKeychainBackend::loadData(QString service, QString account)
{
    if (!m_unavailable) {
        const std::optional<Answer> answer = co_await ask(Protocol::load, service, account, {});
        if (answer) {
            std::optional<QByteArray> secret;
            if (answer->status == Protocol::done)
                secret = answer->secret;
            co_return secret;
        }
    }
    auto kept = co_await m_sessionOnly.loadData(service, account);
    co_return kept;
}

QCoro::Task<bool> KeyringHelperKeychainBackend::addData(
    QByteArray data, QString service, QString account, Accessibility accessible)
{
    if (!m_unavailable) {
        const std::optional<Answer> answer = co_await ask(Protocol::add, service, account, data);
        if (answer)
            co_return answer->status == Protocol::done;
    }
    const bool kept = co_await m_sessionOnly.addData(data, service, account, accessible);
    co_return kept;
}

QCoro::Task<KeychainBackend::DeleteResult> KeyringHelperKeychainBackend::deleteItem(QString service, QString account)
{
    if (!m_unavailable) {
        const std::optional<Answer> answer = co_await ask(Protocol::remove, service, account, {});
        if (answer) {
            if (answer->status == Protocol::done)
                co_return DeleteResult::deleted;
            co_return answer->status == Protocol::notFound ? DeleteResult::notFound : DeleteResult::failed;
        }
    }
    const auto result = co_await m_sessionOnly.deleteItem(service, account);
    co_return result;
}

} // namespace vantrel
