#pragma once
// The product's own names for the language models the gateway reports: the interface never
// shows a model identifier.

#include <QString>

namespace vantrel::VantrelModelNames {

// The display name for a model identifier; never empty.
QString friendly(const QString &modelId);

} // namespace vantrel::VantrelModelNames
