#include "Vantrel/NodeMode/JPEGTranscoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace vantrel {

JPEGTranscodeError::JPEGTranscodeError(Kind kind, QString description)
    : VantrelError(description)
    , m_kind(kind)
    , m_description(std::move(description))
{
}

JPEGTranscodeError JPEGTranscodeError::sizeLimitExceeded(qint64 maxBytes, qint64 actualBytes)
{
    return JPEGTranscodeError(Kind::sizeLimitExceeded,
        QStringLiteral("JPEG exceeds size limit (%1 bytes > %2 bytes)").arg(actualBytes).arg(maxBytes));
}

JPEGTranscodeError JPEGTranscodeError::decodeFailed()
{
    return JPEGTranscodeError(Kind::decodeFailed, QStringLiteral("Failed to decode image data"));
}

JPEGTranscodeError JPEGTranscodeError::propertiesMissing()
{
    return JPEGTranscodeError(Kind::propertiesMissing, QStringLiteral("Failed to read image properties"));
}

JPEGTranscodeError JPEGTranscodeError::encodeFailed()
{
    return JPEGTranscodeError(Kind::encodeFailed, QStringLiteral("Failed to encode JPEG"));
}

namespace JPEGTranscoder {

double clampQuality(double quality)
{
    if (std::isnan(quality))
        return 0.05;
    return std::clamp(quality, 0.05, 1.0);
}

namespace {

struct Source
{
    const QByteArray &data;
    QSize stored;

    // The upright image whose longest side is at most `size` (never enlarged).
    QImage decode(int size) const
    {
        QByteArray copy = data;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const int longest = std::max(stored.width(), stored.height());
        if (size < longest) {
            const double scale = double(size) / double(longest);
            reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * scale))),
                std::max(1, int(std::lround(stored.height() * scale)))));
        }
        QImage image = reader.read();
        if (image.isNull())
            throw JPEGTranscodeError::decodeFailed();
        return image;
    }
};

QByteArray encode(const QImage &image, double quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(int(std::lround(clampQuality(quality) * 100.0)));
    if (!writer.write(image))
        throw JPEGTranscodeError::encodeFailed();
    return out;
}

} // namespace

JPEGTranscodeResult transcodeToJPEG(
    const QByteArray &imageData, std::optional<qint64> maxWidthPx, double quality, std::optional<qint64> maxBytes)
{
    QSize stored;
    bool turned = false;
    {
        QByteArray copy = imageData;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (!reader.canRead())
            throw JPEGTranscodeError::decodeFailed();
        stored = reader.size();
        if (!stored.isValid() || stored.width() < 1 || stored.height() < 1)
            throw JPEGTranscodeError::propertiesMissing();
        // Orientations 5 to 8 turn the picture by a quarter.
        turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    }
    const Source source { imageData, stored };
    const int orientedWidth = turned ? stored.height() : stored.width();
    const int longest = std::max(stored.width(), stored.height());
    int target = longest;
    if (maxWidthPx && *maxWidthPx > 0 && *maxWidthPx < orientedWidth)
        target = std::max(1, int(std::lround(double(*maxWidthPx) / double(orientedWidth) * double(longest))));

    const double q = clampQuality(quality);
    // One decode per size: every quality of a round encodes the same pixels.
    int decodedSize = -1;
    QImage decoded;
    auto encodeAt = [&](int size, double tryQuality) {
        if (size != decodedSize) {
            decoded = source.decode(size);
            decodedSize = size;
        }
        return JPEGTranscodeResult { encode(decoded, tryQuality), decoded.width(), decoded.height() };
    };

    if (!maxBytes || *maxBytes < 1)
        return encodeAt(target, q);

    const double floor = std::max(0.35 * q, 0.2);
    JPEGTranscodeResult last = encodeAt(target, q);
    if (last.data.size() <= *maxBytes)
        return last;
    int size = target;
    bool reusedFirst = false;
    for (int round = 0; round < 6; ++round) {
        double tryQuality = q;
        for (int attempt = 0; attempt < 6; ++attempt) {
            // The first try of the first round is the encode above.
            if (!reusedFirst) {
                reusedFirst = true;
            } else {
                last = encodeAt(size, tryQuality);
                if (last.data.size() <= *maxBytes)
                    return last;
            }
            if (tryQuality <= floor)
                break;
            tryQuality = std::max(0.75 * tryQuality, floor);
        }
        const int next = std::max(256, int(size * 0.85));
        if (size == 256 && next == 256)
            break;
        size = next;
    }
    throw JPEGTranscodeError::sizeLimitExceeded(*maxBytes, last.data.size());
}

} // namespace JPEGTranscoder

namespace PhotoCapture {

JPEGTranscodeResult transcodeJPEGForGateway(
    const QByteArray &rawData, qint64 maxWidthPx, double quality, qint64 maxPayloadBytes)
{
    return JPEGTranscoder::transcodeToJPEG(rawData, maxWidthPx, quality, (maxPayloadBytes / 4) * 3);
}

} // namespace PhotoCapture

} // namespace vantrel
