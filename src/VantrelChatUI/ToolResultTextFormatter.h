#pragma once
// Turns a tool result text (often JSON) into one short readable text for the tool result
// card. Pure; never fails.

#include "VantrelProtocol/AnyCodable.h"

#include <QString>

#include <optional>

namespace vantrel::chat {

namespace ToolResultTextFormatter {

QString format(const QString &text, const std::optional<QString> &toolName);

// The steps, exposed for tests.
QString renderJSON(const protocol::AnyCodable &value, const std::optional<QString> &toolName);
QString renderDictionary(const protocol::AnyCodable::Object &object, const std::optional<QString> &toolName);
std::optional<QString> renderNodesSummary(const protocol::AnyCodable::Object &object);
std::optional<QString> pairingDetail(const protocol::AnyCodable::Object &node);
QString sanitizeError(const QString &text);

} // namespace ToolResultTextFormatter

} // namespace vantrel::chat
