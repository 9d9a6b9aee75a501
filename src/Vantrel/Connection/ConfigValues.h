#pragma once
// Reading the gateway's configuration object by key path, with the rule the connection code
// shares: a value of another kind than the one asked counts as absent, and a non-object on
// the way makes every key below it absent.

#include "VantrelProtocol/AnyCodable.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::ConfigValues {

using Object = protocol::AnyCodable::Object;

const protocol::AnyCodable *find(const Object &root, const QStringList &path);
std::optional<QString> string(const Object &root, const QStringList &path);
std::optional<bool> boolean(const Object &root, const QStringList &path);
// The string trimmed of white space and line breaks, absent when missing, not a string or empty.
std::optional<QString> trimmedNonEmpty(const Object &root, const QStringList &path);

} // namespace vantrel::ConfigValues
