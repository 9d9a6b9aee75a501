#pragma once
// A small, strict reader of JSON5 text into AnyCodable values.
//
// It accepts exactly the JSON5 grammar: comments, trailing commas, identifier keys,
// single-quoted strings with the extra escapes and line continuations, hexadecimal numbers,
// leading and trailing decimal points, a leading "+", Infinity and NaN, and the wider set of
// white space. Nothing is ever evaluated. Input must be valid UTF-8; nesting is limited like
// the strict reader's. Integers without fraction or exponent that fit 64 bits stay integers.
// Like the rest of the configuration code, it reports failure as a value.

#include "VantrelProtocol/AnyCodable.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vantrel {

struct Json5Error
{
    QString message;
    int line = 0; // 1-based; 0 when the position is unknown
    int column = 0; // 1-based, in UTF-16 code units

    QString description() const;
};

namespace Json5Reader {

constexpr int maxDepth = 512;

std::optional<protocol::AnyCodable> parse(QByteArrayView utf8, Json5Error *error = nullptr);

} // namespace Json5Reader
} // namespace vantrel
