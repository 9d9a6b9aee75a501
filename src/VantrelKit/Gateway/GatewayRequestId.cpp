#include "VantrelKit/Gateway/GatewayRequestId.h"

#include <QRandomGenerator>

#include <array>
#include <random>

namespace vantrel {

namespace {

std::mt19937_64 seededEngine()
{
    std::array<quint32, 16> seed;
    QRandomGenerator::system()->fillRange(seed.data(), qsizetype(seed.size()));
    std::seed_seq sequence(seed.begin(), seed.end());
    return std::mt19937_64(sequence);
}

} // namespace

QString newGatewayRequestId()
{
    thread_local std::mt19937_64 engine = seededEngine();
    std::array<quint8, 16> bytes;
    for (int half = 0; half < 2; ++half) {
        const quint64 word = engine();
        for (int i = 0; i < 8; ++i)
            bytes[size_t(half * 8 + i)] = quint8(word >> (56 - 8 * i));
    }
    bytes[6] = quint8((bytes[6] & 0x0f) | 0x40); // the version: random
    bytes[8] = quint8((bytes[8] & 0x3f) | 0x80); // the variant: RFC 4122
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString id(36, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(id.data());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0xf];
    }
    return id;
}

} // namespace vantrel
