#pragma once
// Parses links of the app's own "vantrel" scheme.
//
// Pure functions: they read only their argument, never throw and never log. Anything that
// does not fit the grammar yields nothing; a partly valid link never yields a partial result.

#include "DeepLinkRoute.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel::DeepLinkParser {

std::optional<DeepLinkRoute> parse(const QUrl &url);

// The value rules shared by the agent and gateway routes.
// Booleans: after leading blanks and one optional sign with its zeros, a leading Y, y, T, t
// or digit 1-9 means true; everything else (the empty text included) false.
bool readBoolean(const QString &value);
// Integers: optional sign and one or more ASCII digits, nothing else, fitting 64 bits.
std::optional<qint64> readInteger(const QString &value);

} // namespace vantrel::DeepLinkParser
