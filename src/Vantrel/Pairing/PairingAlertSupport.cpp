#include "Vantrel/Pairing/PairingAlertSupport.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "VantrelKit/Async/AsyncRace.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

namespace vantrel {

QString rawValue(PairingResolution resolution)
{
    return resolution == PairingResolution::approved ? QStringLiteral("approved") : QStringLiteral("rejected");
}

PairingResolution PairingResolvedEvent::resolution() const
{
    return decision == QLatin1String("approved") ? PairingResolution::approved : PairingResolution::rejected;
}

PairingSleep livePairingSleep()
{
    return [](std::chrono::milliseconds duration, CancellationToken token) {
        return AsyncRace::sleep(duration, std::move(token));
    };
}

namespace PairingAlertSupport {

void presentPairingAlert(AlertPresenter &presenter, PairingAlertState &state, const QObject *context,
    const QString &requestId, const QString &messageText, const QString &informativeText,
    std::function<void(int)> onResponse)
{
    state.activeRequestId = requestId;
    // The handle is known only after present() returns; a presenter that answers at once still
    // answers from the event loop, after it has been stored.
    auto handle = std::make_shared<std::optional<AlertPresenter::Handle>>();
    PairingAlertState *statePtr = &state;
    QPointer<const QObject> guard(context);
    const AlertPresenter::Handle shown
        = presenter.present(messageText, informativeText, [guard, statePtr, handle, onResponse](int response) {
              QTimer::singleShot(0, guard.data(), [guard, statePtr, handle, onResponse, response] {
                  if (!guard)
                      return;
                  if (*handle && statePtr->activeAlert == **handle) {
                      statePtr->activeAlert.reset();
                      statePtr->activeRequestId.reset();
                  }
                  onResponse(response);
              });
          });
    *handle = shown;
    state.activeAlert = shown;
}

void endActiveAlert(AlertPresenter &presenter, PairingAlertState &state)
{
    if (!state.activeAlert)
        return;
    const AlertPresenter::Handle handle = *state.activeAlert;
    state.activeAlert.reset();
    state.activeRequestId.reset();
    presenter.end(handle);
}

namespace {

QCoro::Task<bool> decide(QString requestId, QString kind, Logger logger, std::function<QCoro::Task<void>()> action,
    QString doneWord, QString failWord)
{
    try {
        co_await action();
    } catch (...) {
        const QString description = GatewayErrors::describe(std::current_exception());
        logger.error(failWord + QStringLiteral(" failed requestId=") + requestId);
        logger.error(failWord + QStringLiteral(" failed: ") + description);
        co_return false;
    }
    logger.info(doneWord + QLatin1Char(' ') + kind + QStringLiteral(" pairing requestId=") + requestId);
    co_return true;
}

} // namespace

QCoro::Task<bool> approveRequest(
    QString requestId, QString kind, Logger logger, std::function<QCoro::Task<void>()> action)
{
    return decide(std::move(requestId), std::move(kind), std::move(logger), std::move(action),
        QStringLiteral("approved"), QStringLiteral("approve"));
}

QCoro::Task<bool> rejectRequest(
    QString requestId, QString kind, Logger logger, std::function<QCoro::Task<void>()> action)
{
    return decide(std::move(requestId), std::move(kind), std::move(logger), std::move(action),
        QStringLiteral("rejected"), QStringLiteral("reject"));
}

QCoro::Task<void> runPairingPushTask(PushLoop loop, CancellationToken token)
{
    std::optional<BufferedStream<GatewayPush>> early = std::move(loop.early);
    loop.early.reset();
    for (;;) {
        BufferedStream<GatewayPush> stream
            = early ? std::move(*early) : loop.connection->subscribe(loop.bufferingNewest);
        early.reset();
        try {
            co_await loop.connection->refresh();
        } catch (...) {
            // No endpoint yet: loading and subscribing fail or succeed on their own.
        }
        if (token.isCancelled())
            co_return;
        co_await loop.loadPending();
        if (token.isCancelled())
            co_return;
        for (;;) {
            std::optional<GatewayPush> push = co_await stream.next(token);
            if (!push || token.isCancelled())
                break;
            loop.handlePush(*push);
        }
        if (token.isCancelled())
            co_return;
        loop.logger.info(QStringLiteral("push stream ended; subscribing again"));
        const bool waited = co_await loop.sleep(pairingResubscribeDelay, token);
        if (!waited || token.isCancelled())
            co_return;
    }
}

} // namespace PairingAlertSupport

} // namespace vantrel
