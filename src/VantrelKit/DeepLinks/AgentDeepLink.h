#pragma once
// An agent link of the "vantrel" scheme: one agent turn with a message.

#include "VantrelProtocol/RecordCoding.h"

#include <QString>

#include <optional>

namespace vantrel {

struct AgentDeepLink
{
    QString message; // never blank once parsed; kept untrimmed
    std::optional<QString> sessionKey;
    std::optional<QString> thinking;
    bool deliver = false;
    std::optional<QString> to;
    std::optional<QString> channel;
    std::optional<qint64> timeoutSeconds; // never negative once parsed
    std::optional<QString> key; // carried for the link's handler to check

    friend bool operator==(const AgentDeepLink &, const AgentDeepLink &) = default;

    VANTREL_RECORD(AgentDeepLink, VANTREL_FIELD("message", message), VANTREL_FIELD("sessionKey", sessionKey),
        VANTREL_FIELD("thinking", thinking), VANTREL_FIELD("deliver", deliver), VANTREL_FIELD("to", to),
        VANTREL_FIELD("channel", channel), VANTREL_FIELD("timeoutSeconds", timeoutSeconds), VANTREL_FIELD("key", key))
};

} // namespace vantrel
