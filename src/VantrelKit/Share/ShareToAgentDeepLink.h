#pragma once
// Turns shared content into an agent message and the "vantrel://agent" link that carries it.

#include "SharedContentPayload.h"

#include <QUrl>

#include <optional>

namespace vantrel::ShareToAgentDeepLink {

// Longest message, in user-perceived characters.
inline constexpr int maxMessageLength = 2400;

QString buildMessage(const SharedContentPayload &payload, const std::optional<QString> &instruction);
std::optional<QUrl> buildURL(const SharedContentPayload &payload, const std::optional<QString> &instruction);

} // namespace vantrel::ShareToAgentDeepLink
