#pragma once
// The Debug tab's test message along the voice-wake path: one send at a time, and exactly one
// outcome (a status or an error) shown after it.
//
// Main thread only.

#include "Vantrel/Debug/DebugActions.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vantrel {

class DebugVoiceMessage : public QObject
{
    Q_OBJECT
public:
    explicit DebugVoiceMessage(std::function<QCoro::Task<DebugActionResult>()> send, QObject *parent = nullptr);

    bool debugSendInFlight() const { return m_debugSendInFlight; }
    const std::optional<QString> &debugSendStatus() const { return m_debugSendStatus; }
    const std::optional<QString> &debugSendError() const { return m_debugSendError; }
    QCoro::Task<void> sendVoiceDebug();

Q_SIGNALS:
    void changed();

private:
    std::function<QCoro::Task<DebugActionResult>()> m_send;
    bool m_debugSendInFlight = false;
    std::optional<QString> m_debugSendStatus;
    std::optional<QString> m_debugSendError;
};

} // namespace vantrel
