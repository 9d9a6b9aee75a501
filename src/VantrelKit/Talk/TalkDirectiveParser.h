#pragma once
// Finds the optional JSON directive line at the head of an assistant reply in talk mode.
//
// A pure function that never fails: a reply without a usable directive comes back unchanged.
// Values are selected and converted, not range-checked.

#include "TalkDirective.h"

namespace vantrel::TalkDirectiveParser {

TalkDirectiveParseResult parse(const QString &text);

} // namespace vantrel::TalkDirectiveParser
