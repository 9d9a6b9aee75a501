#pragma once
// Strict JSON text (RFC 8259) to and from AnyCodable.
//
// Reading: a number without fraction or exponent that fits a signed 64-bit integer is an
// integer, any other number a floating-point value; a number neither can hold fails with
// "Unsupported type". Nesting is limited so that hostile input cannot exhaust the stack.
// Writing: whole floating-point values keep a fraction ("2.0") so they read back as
// floating-point; non-finite numbers and unsupported generic values fail.

#include "AnyCodable.h"

#include <QByteArray>
#include <QByteArrayView>

namespace vantrel::protocol {

struct JsonError
{
    QString message;
    qsizetype offset = -1;
};

namespace Json {

constexpr int maxDepth = 512;

std::optional<AnyCodable> parse(QByteArrayView text, JsonError *error = nullptr);

enum class Format { Compact, Pretty };
// Object keys are written in ascending order. Returns nothing when a value cannot be written.
std::optional<QByteArray> serialize(
    const AnyCodable &value, Format format = Format::Compact, JsonError *error = nullptr);

} // namespace Json
} // namespace vantrel::protocol
