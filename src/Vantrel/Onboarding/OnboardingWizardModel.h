#pragma once
// The onboarding window's client of the gateway's setup wizard: opens a wizard session in
// local mode (unless the configuration shows setup was already done), holds the step the
// gateway wants answered and the last status, sends each answer, restarts once a session the
// gateway lost, and cancels a running session on request.
//
// Main thread only. The operations never throw: every failure ends in the fields (status
// "error" and an error text). A model destroyed while a request is out drops that request's
// result. Answers are never logged: a text step may be sensitive.
//
// Beyond the plain protocol client:
// - a "wizard.next" result with done true and no status reads as "done", so the flow moves on;
// - a cancel asked for while a start is in flight is remembered and sent as soon as the start
//   result names its session, so no session is left open on the gateway.

#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/WizardRecords.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class OnboardingWizardModel : public QObject
{
    Q_OBJECT
public:
    using Object = protocol::AnyCodable::Object;

    struct Dependencies
    {
        // Sends a gateway request with the connection's default time limit; throws its errors.
        std::function<QCoro::Task<QByteArray>(QString method, Object params)> request;
        // GatewayProcessManager::setActive(true).
        std::function<void()> activateLocalGateway;
        // GatewayProcessManager::waitForGatewayReady(seconds).
        std::function<QCoro::Task<bool>(double seconds)> waitForGatewayReady;
        // The configuration file as an object (empty when missing or unreadable).
        std::function<Object()> loadConfig;

        // Over GatewayConnection::shared(), GatewayProcessManager::shared() and the file.
        static Dependencies live();
    };

    explicit OnboardingWizardModel(Dependencies dependencies, QObject *parent = nullptr);
    ~OnboardingWizardModel() override;

    const std::optional<QString> &sessionId() const { return m_sessionId; }
    const std::optional<protocol::WizardStep> &currentStep() const { return m_currentStep; }
    const std::optional<QString> &status() const { return m_status; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool isStarting() const { return m_isStarting; }
    bool isSubmitting() const { return m_isSubmitting; }
    bool isDone() const { return m_status && *m_status == QLatin1String("done"); }

    // Opens a session in local mode when none is open and none is starting; skips to "done"
    // without asking the gateway when the configuration shows setup was done. An empty
    // workspace is not sent.
    QCoro::Task<void> startIfNeeded(ConnectionMode mode, std::optional<QString> workspace);
    // Answers `step` (the step shown when the user answered); no value leaves "value" out.
    QCoro::Task<void> submit(protocol::WizardStep step, std::optional<protocol::AnyCodable> value);
    // Cancels a running session; during a start, as soon as the start names its session.
    QCoro::Task<void> cancelIfRunning();
    // Forgets everything; a session still open on the gateway is abandoned, not cancelled.
    void reset();

    // Whether the configuration shows setup was done: a non-empty top-level "wizard" object, or
    // a non-blank gateway.auth mode, token or password.
    static bool configShowsSetupDone(const Object &config);

    static constexpr double gatewayReadyTimeoutSeconds = 12.0;
    static constexpr int maxRestartAttempts = 1;

Q_SIGNALS:
    // Any field changed.
    void changed();

private:
    void applyStartResult(const protocol::WizardStartResult &result);
    void applyNextResult(const protocol::WizardNextResult &result);
    void applyStatusResult(const protocol::WizardStatusResult &result);
    bool restartIfSessionLost(const std::exception_ptr &error);
    QCoro::Task<void> sendCancel(QString sessionId);
    void setStep(const std::optional<Object> &step);

    Dependencies m_deps;
    Logger m_logger;
    std::optional<QString> m_sessionId;
    std::optional<protocol::WizardStep> m_currentStep;
    std::optional<QString> m_status;
    std::optional<QString> m_errorMessage;
    bool m_isStarting = false;
    bool m_isSubmitting = false;
    std::optional<ConnectionMode> m_lastStartMode;
    std::optional<QString> m_lastStartWorkspace;
    int m_restartAttempts = 0;
    // A cancel asked for while the start was in flight; sent once the start names its session,
    // also when the model is gone by then. Shared with the start that is under way, and
    // replaced by reset() so that an abandoned start does not act on a later request.
    std::shared_ptr<bool> m_cancelAfterStart = std::make_shared<bool>(false);
};

} // namespace vantrel
