#pragma once
// The product's names for the language models the gateway reports; model identifiers are
// never shown as they are.

#include <QString>

namespace vantrel::VantrelModelNames {

// The display name for a model identifier, chosen by a substring of the lower-cased
// identifier; never empty.
QString friendly(const QString &modelId);

} // namespace vantrel::VantrelModelNames
