#pragma once
// Short labels for raw platform strings ("macos 15.4.1" -> "macOS 15.4").

#include <QString>

#include <optional>

namespace vantrel::PlatformLabelFormatter {

struct Parsed
{
    QString prefix; // lower-cased
    std::optional<QString> version;
};

Parsed parse(const QString &raw);
std::optional<QString> pretty(const QString &raw);

} // namespace vantrel::PlatformLabelFormatter
