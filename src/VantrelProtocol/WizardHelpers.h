#pragma once
// Turning the free values of a wizard step into what a user interface needs. None of these
// fails: input that does not fit gives the stated fallback.
//
// Generic values (a QVariant held by an AnyCodable) count as their JSON counterpart where
// they have one (a number, a string, a map, a list), and as "any other kind" otherwise.

#include "WizardRecords.h"

namespace vantrel::protocol {

// One choice of a select or multiselect step.
struct WizardOption
{
    std::optional<AnyCodable> value; // absent when the option has no "value" key; null is kept
    QString label; // empty when "label" is missing or not a string
    std::optional<QString> hint; // absent when "hint" is missing or not a string
};

// The step as a WizardStep, or absent when there is none or it does not fit the record.
std::optional<WizardStep> decodeWizardStep(const std::optional<AnyCodable::Object> &step);

QList<WizardOption> parseWizardOptions(const std::optional<QList<AnyCodable::Object>> &options);

// The run's state trimmed and lower-cased; absent when the value is absent or not a string.
std::optional<QString> wizardStatusString(const std::optional<AnyCodable> &value);

// The step kind when it is a string (unchanged), else the empty string.
QString wizardStepType(const WizardStep &step);

// A string as it is, an integer in decimal, a floating-point number in its shortest form
// that reads back the same (a whole value keeps ".0"), a boolean as "true"/"false";
// anything else (absent, null, array, object) gives the empty string.
QString anyCodableString(const std::optional<AnyCodable> &value);

// A boolean as it is, a number when not zero, a string when it reads "true", "1" or "yes"
// (trimmed, any case); anything else is false.
bool anyCodableBool(const std::optional<AnyCodable> &value);

// The elements of an array (or of a generic list); anything else gives an empty array.
AnyCodable::Array anyCodableArray(const std::optional<AnyCodable> &value);

// Loose equality for matching a step's initial value with an option's value: equal strings,
// integers, floating-point numbers or booleans; a string equals a number written as that
// string. Absent values, nulls, arrays and objects never match; nor do 5 and 5.0.
bool anyCodableEqual(const std::optional<AnyCodable> &a, const std::optional<AnyCodable> &b);

} // namespace vantrel::protocol
