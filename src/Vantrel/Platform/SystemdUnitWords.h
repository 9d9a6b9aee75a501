#pragma once
// The quoting of words in a systemd unit's ExecStart= and Environment= lines, both ways: the
// development tool writes the gateway's unit with quote() and the app reads it back with
// split(), so the two can never drift apart.

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::SystemdUnitWords {

// One word, double-quoted with \ and " escaped, a line break as \n, and systemd's %
// specifiers (and, where systemd expands variables, $) doubled so nothing in it is expanded.
QString quote(const QString &word, bool escapeDollar);
// Splits a unit value into words: "…" quoting with \ escapes, %% for %, $$ for $ where
// systemd expands variables. Absent for an unterminated quote.
std::optional<QStringList> split(const QString &value, bool unescapeDollar);

} // namespace vantrel::SystemdUnitWords
