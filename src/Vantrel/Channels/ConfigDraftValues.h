#pragma once
// Reading and writing single values of a configuration by path, and the deep copy of one.
//
// Writing a present value creates what is missing along the path by the kind of the next step
// (an object before a key, a list before a position), replaces a container of the other kind,
// and pads a list with nulls up to the position. Removing (an absent value) changes nothing
// unless the whole path exists: no list is padded, no object created, no container replaced.
// Negative positions read nothing and change nothing.

#include "Vantrel/Channels/ConfigSchemaSupport.h"

namespace vantrel::configdraft {

// How far past a list's end a write may pad with nulls; a position further out changes nothing.
constexpr qint64 maxListPadding = 4096;

// The value at `path` below `start`; the empty path gives `start`.
std::optional<protocol::AnyCodable> valueAtPath(const protocol::AnyCodable &start, const ConfigPath &path);

// `start` with `value` written at `path` (or removed there when absent); nothing when that
// changes nothing (the empty path, a removal of what is not there, an unusable position).
std::optional<protocol::AnyCodable> writtenValue(
    const protocol::AnyCodable &start, const ConfigPath &path, const std::optional<protocol::AnyCodable> &value);

// An independent copy through JSON text; the value itself when it cannot be written as JSON.
protocol::AnyCodable cloneConfigValue(const protocol::AnyCodable &value);

// The accent colour of a configuration: "ui"."seamColor" trimmed, nothing when missing, not
// text or blank.
std::optional<QString> seamColorHex(const protocol::AnyCodable::Object &config);

} // namespace vantrel::configdraft
