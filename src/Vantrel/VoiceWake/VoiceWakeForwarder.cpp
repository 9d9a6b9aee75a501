#include "VoiceWakeForwarder.h"

#include "Vantrel/Connection/GatewayConnection.h"

#include "VantrelKit/Identity/InstanceIdentity.h"
#include "VantrelKit/Logging/Logger.h"

#include <QSysInfo>
#include <QUuid>

namespace vantrel::VoiceWakeForwarder {

QString prefixedTranscript(const QString &transcript, const std::optional<QString> &machineName)
{
    QString name = machineName ? machineName->trimmed() : QString();
    if (name.isEmpty())
        name = QSysInfo::machineHostName().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("this computer");
    return QStringLiteral("User talked via voice recognition on ") + name
        + QStringLiteral(" - repeat prompt first + remember some words might be incorrectly transcribed.\n\n")
        + transcript;
}

GatewayAgentInvocation invocation(const QString &transcript, const ForwardOptions &options)
{
    GatewayAgentInvocation call;
    call.message = prefixedTranscript(transcript);
    call.sessionKey = options.sessionKey;
    call.thinking = options.thinking;
    call.deliver = options.deliver && options.channel != GatewayAgentChannel::webchat;
    call.to = options.to;
    call.channel = options.channel;
    call.idempotencyKey = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return call;
}

QCoro::Task<ForwardResult> forward(QString transcript, ForwardOptions options, SendAgent send)
{
    static const Logger logger = Logger::make(QStringLiteral("voicewake.forward"));
    GatewayAgentInvocation call = invocation(transcript, options);
    GatewayAgentResult result;
    try {
        if (send) {
            result = co_await send(std::move(call));
        } else {
            result = co_await GatewayConnection::shared().sendAgent(std::move(call));
        }
    } catch (const std::exception &) {
        result = { false, describeError(std::current_exception()) };
    }
    if (result.ok) {
        logger.info(QStringLiteral("voice wake forward ok"));
        co_return ForwardResult { true, {} };
    }
    const QString message
        = result.error.value_or(QString()).isEmpty() ? QStringLiteral("agent rpc unavailable") : *result.error;
    logger.error(QStringLiteral("voice wake forward failed: ") + message);
    co_return ForwardResult { false, message };
}

} // namespace vantrel::VoiceWakeForwarder
