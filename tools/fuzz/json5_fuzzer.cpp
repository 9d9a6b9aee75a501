// Feeds arbitrary bytes to the JSON5 reader. Beyond "no crash, no hang, no leak": any text
// the strict reader accepts (in valid UTF-8) must read to the same value, and every finite
// value read must survive a strict write and read.

#include "Vantrel/Config/Json5Reader.h"
#include "VantrelProtocol/Json.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

using namespace vantrel;

// Escaped lone surrogates read into strings that UTF-8 cannot carry; the writer replaces
// them, so such values are left out of the round trip.
inline bool holdsLoneSurrogate(const vantrel::protocol::AnyCodable &value)
{
    using vantrel::protocol::AnyCodable;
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto relaxed = Json5Reader::parse(input);

    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(input);
    if (!decoder.hasError()) {
        if (const auto strict = protocol::Json::parse(input)) {
            if (!relaxed || !(*relaxed == *strict))
                std::abort();
        }
    }
    if (relaxed && !holdsLoneSurrogate(*relaxed)) {
        if (const auto written = protocol::Json::serialize(*relaxed)) {
            const auto reread = protocol::Json::parse(*written);
            if (!reread || !(*reread == *relaxed))
                std::abort();
        }
    }
    return 0;
}
