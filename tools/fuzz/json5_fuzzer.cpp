// Feeds arbitrary bytes to the JSON5 reader. Beyond "no crash, no hang, no leak": any text
// the strict reader accepts (in valid UTF-8) must read to the same value, and every finite
// value read must survive a strict write and read.

#include "Vantrel/Config/Json5Reader.h"
#include "VantrelProtocol/Json.h"

#include "LoneSurrogates.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

using namespace vantrel;
using test::holdsLoneSurrogate;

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
