#pragma once
// The process environment as QProcessEnvironment::systemEnvironment() gives it, made again only
// when the environment changed. Readers that ask about once a second (the gateway endpoint on
// each pass of the node registration loop) otherwise copy every variable each time.
//
// A change is seen from the C library's table of "NAME=value" entries: setenv() and unsetenv()
// (and so qputenv() and qunsetenv()) replace or move entries. A string handed to putenv() and
// then edited in place is not seen; nothing here does that. Any thread.

#include <QProcessEnvironment>

namespace vantrel::ProcessEnvironmentCache {

QProcessEnvironment current();
// Grows each time current() would give a different environment than before; as cheap as the
// check itself, for readers that only need to know whether anything changed.
quint64 generation();

} // namespace vantrel::ProcessEnvironmentCache
