#pragma once

#include <QString>

namespace vantrel::BonjourEscapes {

// Decodes "\DDD" escapes of DNS-SD names: each becomes the one character of that code point
// (so "\032" is a blank); every other character, backslashes included, is kept.
QString decode(const QString &name);

} // namespace vantrel::BonjourEscapes
