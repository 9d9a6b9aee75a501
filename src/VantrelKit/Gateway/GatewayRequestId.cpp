#include "VantrelKit/Gateway/GatewayRequestId.h"

#include <QRandomGenerator>

namespace vantrel {

QString newGatewayRequestId()
{
    thread_local QRandomGenerator64 generator = QRandomGenerator64::securelySeeded();
    quint64 high = generator.generate64(); // the first sixteen hex digits
    quint64 low = generator.generate64(); // the last sixteen
    high = (high & ~quint64(0xf000)) | 0x4000; // the version: random
    low = (low & ~(quint64(0xc0) << 56)) | (quint64(0x80) << 56); // the variant: RFC 4122
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString id(36, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(id.data());
    int nibble = 0;
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            out[i] = u'-';
            continue;
        }
        const quint64 word = nibble < 16 ? high : low;
        out[i] = digits[(word >> (60 - 4 * (nibble % 16))) & 0xf];
        ++nibble;
    }
    return id;
}

} // namespace vantrel
