#include "DebugVoiceMessage.h"

#include <QPointer>

namespace vantrel {

DebugVoiceMessage::DebugVoiceMessage(std::function<QCoro::Task<DebugActionResult>()> send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
{
}

QCoro::Task<void> DebugVoiceMessage::sendVoiceDebug()
{
    if (m_debugSendInFlight)
        co_return;
    QPointer<DebugVoiceMessage> self(this);
    m_debugSendInFlight = true;
    m_debugSendError.reset();
    m_debugSendStatus.reset();
    Q_EMIT changed();
    const DebugActionResult result = co_await m_send();
    if (!self)
        co_return;
    m_debugSendInFlight = false;
    if (result.ok())
        m_debugSendStatus = result.value;
    else
        m_debugSendError = result.text();
    Q_EMIT changed();
}

} // namespace vantrel
