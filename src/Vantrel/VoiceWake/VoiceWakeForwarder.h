#pragma once
// Hands a spoken command straight to the agent as one agent turn, with a preamble that says it
// came from speech recognition on this computer. Used when a capture ends with no chat panel
// to show it in.

#include "Vantrel/Connection/GatewayRequestRecords.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel::VoiceWakeForwarder {

struct ForwardOptions
{
    QString sessionKey = QStringLiteral("main");
    QString thinking = QStringLiteral("low");
    bool deliver = true;
    std::optional<QString> to;
    GatewayAgentChannel channel = GatewayAgentChannel::webchat;
};

struct ForwardResult
{
    bool ok = false;
    QString error; // when not ok
};

using SendAgent = std::function<QCoro::Task<GatewayAgentResult>(GatewayAgentInvocation)>;

// The message text: the preamble naming the machine (the given name trimmed, else this
// computer's name, else "this computer"), two line feeds, and the transcript unchanged.
QString prefixedTranscript(const QString &transcript, const std::optional<QString> &machineName = std::nullopt);
// The agent invocation forward() sends: a fresh idempotency key each time; delivery only
// when asked for and the channel is not the web chat.
GatewayAgentInvocation invocation(const QString &transcript, const ForwardOptions &options);
// Sends through `send` (the shared gateway connection's sendAgent when empty). Never throws.
QCoro::Task<ForwardResult> forward(QString transcript, ForwardOptions options = {}, SendAgent send = {});

} // namespace vantrel::VoiceWakeForwarder
