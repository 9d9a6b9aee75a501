#include "OnboardingWizardModel.h"

#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelProtocol/WizardHelpers.h"

#include <QPointer>

namespace vantrel {

using protocol::AnyCodable;

namespace {

const QString runningStatus = QStringLiteral("running");

QString notReadyText()
{
    return QStringLiteral("Gateway did not become ready. Check that it is running.");
}
const QString doneStatus = QStringLiteral("done");

bool nonBlankText(const AnyCodable::Object &object, const QString &key)
{
    const auto it = object.find(key);
    return it != object.end() && it->second.isString() && !it->second.asString().trimmed().isEmpty();
}

} // namespace

OnboardingWizardModel::Dependencies OnboardingWizardModel::Dependencies::live()
{
    Dependencies deps;
    deps.request = [](QString method, Object params) -> QCoro::Task<QByteArray> {
        return GatewayConnection::shared().request(std::move(method), std::move(params));
    };
    deps.activateLocalGateway = [] { GatewayProcessManager::shared().setActive(true); };
    deps.waitForGatewayReady = [](double seconds) -> QCoro::Task<bool> {
        return GatewayProcessManager::shared().waitForGatewayReady(seconds);
    };
    deps.loadConfig = [] { return VantrelConfigFile::loadDict(); };
    return deps;
}

OnboardingWizardModel::OnboardingWizardModel(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_logger(Logger::make(QStringLiteral("onboarding.wizard")))
{
}

OnboardingWizardModel::~OnboardingWizardModel() = default;

bool OnboardingWizardModel::configShowsSetupDone(const Object &config)
{
    if (const auto wizard = config.find(QStringLiteral("wizard"));
        wizard != config.end() && wizard->second.isObject() && !wizard->second.asObject().empty())
        return true;
    const auto gateway = config.find(QStringLiteral("gateway"));
    if (gateway == config.end() || !gateway->second.isObject())
        return false;
    const AnyCodable *auth = gateway->second.find(QStringLiteral("auth"));
    if (!auth || !auth->isObject())
        return false;
    const Object &authObject = auth->asObject();
    return nonBlankText(authObject, QStringLiteral("mode")) || nonBlankText(authObject, QStringLiteral("token"))
        || nonBlankText(authObject, QStringLiteral("password"));
}

QCoro::Task<void> OnboardingWizardModel::startIfNeeded(ConnectionMode mode, std::optional<QString> workspace)
{
    if (m_sessionId || m_isStarting || mode != ConnectionMode::local)
        co_return;
    if (configShowsSetupDone(m_deps.loadConfig ? m_deps.loadConfig() : Object {})) {
        m_sessionId.reset();
        m_currentStep.reset();
        m_status = doneStatus;
        m_errorMessage.reset();
        Q_EMIT changed();
        co_return;
    }
    m_isStarting = true;
    m_errorMessage.reset();
    m_lastStartMode = ConnectionMode::local;
    m_lastStartWorkspace = workspace;
    Q_EMIT changed();

    const QPointer<OnboardingWizardModel> self(this);
    // Kept past the model: a cancel asked for meanwhile still reaches the gateway.
    const auto request = m_deps.request;
    const std::shared_ptr<bool> cancelAfterStart = m_cancelAfterStart;
    std::optional<protocol::WizardStartResult> result;
    std::exception_ptr failure;
    try {
        if (m_deps.activateLocalGateway)
            m_deps.activateLocalGateway();
        const bool ready = co_await m_deps.waitForGatewayReady(gatewayReadyTimeoutSeconds);
        if (!ready)
            throw GatewayTransportError::gateway(1, notReadyText());
        if (!self)
            co_return;
        Object params { { QStringLiteral("mode"), AnyCodable(QStringLiteral("local")) } };
        if (workspace && !workspace->isEmpty())
            params[QStringLiteral("workspace")] = AnyCodable(*workspace);
        const QString method = QStringLiteral("wizard.start");
        const QByteArray data = co_await request(method, std::move(params));
        result = GatewayConnection::decodePayload<protocol::WizardStartResult>(method, data);
    } catch (...) {
        failure = std::current_exception();
    }

    const bool cancelWanted = *cancelAfterStart;
    *cancelAfterStart = false;
    if (!self) {
        // The model is gone; a session it was asked to cancel is still cancelled.
        if (result && cancelWanted && !result->done && request) {
            const QString method = QStringLiteral("wizard.cancel");
            Object params { { QStringLiteral("sessionId"), AnyCodable(result->sessionid) } };
            try {
                co_await request(method, std::move(params));
            } catch (...) {
            }
        }
        co_return;
    }
    if (result) {
        applyStartResult(*result);
    } else {
        m_status = QStringLiteral("error");
        const QString description = GatewayErrors::describe(failure);
        m_errorMessage = description;
        m_logger.error(QStringLiteral("start failed: ") + description);
    }
    m_isStarting = false;
    Q_EMIT changed();
    if (result && cancelWanted)
        co_await cancelIfRunning();
}

void OnboardingWizardModel::setStep(const std::optional<Object> &step)
{
    m_currentStep = protocol::decodeWizardStep(step);
    if (step && !m_currentStep)
        m_logger.error(QStringLiteral("wizard step decode failed"));
}

void OnboardingWizardModel::applyStartResult(const protocol::WizardStartResult &result)
{
    m_sessionId = result.sessionid;
    if (const auto status = protocol::wizardStatusString(result.status))
        m_status = *status;
    else
        m_status = result.done ? doneStatus : runningStatus;
    m_errorMessage = result.error;
    setStep(result.step);
    if (result.done)
        m_currentStep.reset();
    m_restartAttempts = 0;
}

QCoro::Task<void> OnboardingWizardModel::submit(protocol::WizardStep step, std::optional<AnyCodable> value)
{
    if (!m_sessionId || m_isSubmitting)
        co_return;
    m_isSubmitting = true;
    m_errorMessage.reset();
    Q_EMIT changed();

    const QPointer<OnboardingWizardModel> self(this);
    Object answer { { QStringLiteral("stepId"), AnyCodable(step.id) } };
    if (value)
        answer[QStringLiteral("value")] = *value;
    Object params { { QStringLiteral("sessionId"), AnyCodable(*m_sessionId) },
        { QStringLiteral("answer"), AnyCodable(std::move(answer)) } };
    std::optional<protocol::WizardNextResult> result;
    std::exception_ptr failure;
    try {
        const QString method = QStringLiteral("wizard.next");
        const QByteArray data = co_await m_deps.request(method, std::move(params));
        result = GatewayConnection::decodePayload<protocol::WizardNextResult>(method, data);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (result) {
        applyNextResult(*result);
    } else if (!restartIfSessionLost(failure)) {
        m_status = QStringLiteral("error");
        const QString description = GatewayErrors::describe(failure);
        m_errorMessage = description;
        m_logger.error(QStringLiteral("submit failed: ") + description);
    }
    m_isSubmitting = false;
    Q_EMIT changed();
}

void OnboardingWizardModel::applyNextResult(const protocol::WizardNextResult &result)
{
    const std::optional<QString> status = protocol::wizardStatusString(result.status);
    if (status)
        m_status = *status;
    else if (result.done)
        m_status = doneStatus; // as a start result without status: the wizard has finished
    m_errorMessage = result.error;
    setStep(result.step);
    if (result.done) {
        m_currentStep.reset();
        m_sessionId.reset();
    } else if (status
        && (*status == doneStatus || *status == QLatin1String("cancelled") || *status == QLatin1String("error"))) {
        m_sessionId.reset();
    }
}

bool OnboardingWizardModel::restartIfSessionLost(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const GatewayResponseError &response) {
        if (response.code() != QLatin1String("INVALID_REQUEST"))
            return false;
        const QString message = response.errorMessage().toLower();
        if (!message.contains(QLatin1String("wizard not found"))
            && !message.contains(QLatin1String("wizard not running")))
            return false;
    } catch (...) {
        return false;
    }
    if (!m_lastStartMode || m_restartAttempts >= maxRestartAttempts)
        return false;
    ++m_restartAttempts;
    m_sessionId.reset();
    m_currentStep.reset();
    m_status.reset();
    m_errorMessage = QStringLiteral("Wizard session lost. Restarting…");
    // After the submit that set it off has finished.
    const QPointer<OnboardingWizardModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->m_lastStartMode)
                return;
            runDetached(self->startIfNeeded(*self->m_lastStartMode, self->m_lastStartWorkspace),
                QStringLiteral("Onboarding: start if needed"));
        },
        Qt::QueuedConnection);
    return true;
}

QCoro::Task<void> OnboardingWizardModel::cancelIfRunning()
{
    if (m_isStarting && !m_sessionId) {
        *m_cancelAfterStart = true;
        co_return;
    }
    if (!m_sessionId || m_status != runningStatus)
        co_return;
    co_await sendCancel(*m_sessionId);
}

QCoro::Task<void> OnboardingWizardModel::sendCancel(QString sessionId)
{
    const QPointer<OnboardingWizardModel> self(this);
    std::optional<protocol::WizardStatusResult> result;
    std::exception_ptr failure;
    const QString method = QStringLiteral("wizard.cancel");
    Object params { { QStringLiteral("sessionId"), AnyCodable(sessionId) } };
    try {
        const QByteArray data = co_await m_deps.request(method, std::move(params));
        result = GatewayConnection::decodePayload<protocol::WizardStatusResult>(method, data);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (result) {
        applyStatusResult(*result);
    } else {
        m_status = QStringLiteral("error");
        const QString description = GatewayErrors::describe(failure);
        m_errorMessage = description;
        m_logger.error(QStringLiteral("cancel failed: ") + description);
    }
    Q_EMIT changed();
}

void OnboardingWizardModel::applyStatusResult(const protocol::WizardStatusResult &result)
{
    m_status = protocol::wizardStatusString(result.status).value_or(QStringLiteral("unknown"));
    m_errorMessage = result.error;
    m_currentStep.reset();
    m_sessionId.reset();
}

void OnboardingWizardModel::reset()
{
    m_sessionId.reset();
    m_currentStep.reset();
    m_status.reset();
    m_errorMessage.reset();
    m_lastStartMode.reset();
    m_lastStartWorkspace.reset();
    m_isStarting = false;
    m_isSubmitting = false;
    m_restartAttempts = 0;
    m_cancelAfterStart = std::make_shared<bool>(false);
    Q_EMIT changed();
}

} // namespace vantrel
