#pragma once
// Caps on text length counted in user-perceived characters (grapheme clusters), so that a
// cut never splits an emoji, a combining sequence or a surrogate pair.

#include <QString>

namespace vantrel::GraphemeText {

qsizetype count(const QString &text);
// The first maxCount user-perceived characters of the text.
QString prefix(const QString &text, qsizetype maxCount);
// The last maxCount user-perceived characters of the text.
QString suffix(const QString &text, qsizetype maxCount);

} // namespace vantrel::GraphemeText
