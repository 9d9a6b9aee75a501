#pragma once
// Shared by the JSON5 reader's tests and its fuzzer (a project of its own, which includes this
// header alone).

#include "VantrelProtocol/AnyCodable.h"

namespace vantrel::test {

// Escaped lone surrogates read into strings that UTF-8 cannot carry; the writer replaces
// them, so such values are left out of the round trip.
inline bool holdsLoneSurrogate(const protocol::AnyCodable &value)
{
    using protocol::AnyCodable;
    if (value.isString())
        return !value.asString().isValidUtf16();
    if (value.isArray()) {
        for (const AnyCodable &element : value.asArray()) {
            if (holdsLoneSurrogate(element))
                return true;
        }
    }
    if (value.isObject()) {
        for (const auto &[key, member] : value.asObject()) {
            if (!key.isValidUtf16() || holdsLoneSurrogate(member))
                return true;
        }
    }
    return false;
}

} // namespace vantrel::test
