#pragma once
// The user-facing text of whatever a menu loader threw: the typed errors' message(), else
// what() of a standard exception; empty for anything else.

#include <QString>

#include <exception>

namespace vantrel {

QString describeError(const std::exception_ptr &error);
bool isCancellation(const std::exception_ptr &error);

} // namespace vantrel
