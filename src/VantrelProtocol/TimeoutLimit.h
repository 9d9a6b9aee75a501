#pragma once
// Time limits carried by records. A limit that is negative or not a finite number is a
// mistake of the sender, not a request to wait forever: it reads as "no limit given", so the
// consumer falls back to its own default instead of disabling its timer.

#include "AnyCodable.h"

#include <optional>

namespace vantrel::protocol {

// The usable limit in milliseconds, or absent when none (or an unusable one) was given.
std::optional<qint64> timeoutLimitMs(std::optional<qint64> timeoutMs);
std::optional<qint64> timeoutLimitMs(std::optional<double> timeoutMs);
// For limits read from free objects: integers and finite floating-point numbers count
// (a fraction is cut off), anything else is "no limit given".
std::optional<qint64> timeoutLimitMs(const AnyCodable *timeoutMs);

} // namespace vantrel::protocol
