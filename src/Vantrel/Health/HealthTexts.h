#pragma once
// Small texts the health and presence views share.

#include <QString>

namespace vantrel::HealthTexts {

// Each word's first letter in upper case, the rest in lower case ("whats-app" -> "Whats-App").
QString capitalized(const QString &text);
// A count of milliseconds cut toward zero; a value that is not finite reads "unknown", and a
// huge one is written in full rather than overflowing an integer.
QString wholeMilliseconds(double ms);

} // namespace vantrel::HealthTexts
