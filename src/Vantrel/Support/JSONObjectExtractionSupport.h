#pragma once
// Finding the JSON object in a command's output that also carries progress lines.

#include "VantrelProtocol/AnyCodable.h"

#include <optional>

namespace vantrel::JSONObjectExtractionSupport {

struct Extracted
{
    QString text;
    protocol::AnyCodable::Object object;
};

// The text from the first "{" to the last "}" when it parses as a JSON object.
std::optional<Extracted> extract(const QString &text);

} // namespace vantrel::JSONObjectExtractionSupport
