#pragma once
// Which of the user's account integrations (mail, calendar, messaging) the agent can use, read
// from the account service's integration-status object. A flag is true only when the service
// reports the integration connected and, when it also lists the agent's available tools, at
// least one tool of that integration is among them (exact names). Missing or mistyped members
// read false; nothing fails.

#include "VantrelProtocol/AnyCodable.h"

namespace vantrel {

struct IntegrationConnectionStatus
{
    bool gmailConnected = false;
    bool calendarConnected = false;
    bool outlookMailConnected = false;
    bool outlookCalendarConnected = false;
    bool telegramConnected = false;

    IntegrationConnectionStatus() = default;
    explicit IntegrationConnectionStatus(const protocol::AnyCodable::Object &json);

    friend bool operator==(const IntegrationConnectionStatus &, const IntegrationConnectionStatus &) = default;
};

} // namespace vantrel
