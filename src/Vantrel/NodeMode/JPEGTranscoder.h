#pragma once
// Re-encodes an image as a JPEG that fits a width and a byte budget. The image is decoded
// straight to the target size (a scaled decode, not a full decode and a scale afterwards),
// the EXIF orientation is baked into the pixels, and when the result is too large quality
// and then size come down step by step until it fits or the steps run out.

#include "VantrelKit/Errors/VantrelError.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantrel {

class JPEGTranscodeError : public VantrelError
{
public:
    enum class Kind { sizeLimitExceeded, decodeFailed, propertiesMissing, encodeFailed };

    static JPEGTranscodeError sizeLimitExceeded(qint64 maxBytes, qint64 actualBytes);
    static JPEGTranscodeError decodeFailed();
    static JPEGTranscodeError propertiesMissing();
    static JPEGTranscodeError encodeFailed();

    Kind kind() const { return m_kind; }
    const QString &description() const { return m_description; }
    QString message() const override { return m_description; }

private:
    JPEGTranscodeError(Kind kind, QString description);
    Kind m_kind;
    QString m_description;
};

struct JPEGTranscodeResult
{
    QByteArray data;
    int width = 0;
    int height = 0;
};

namespace JPEGTranscoder {

// Limited to 0.05 ... 1.0.
double clampQuality(double quality);

// Throws JPEGTranscodeError. maxWidthPx limits the upright width (absent or not positive:
// no limit); maxBytes absent or below 1 encodes once, whatever the size.
JPEGTranscodeResult transcodeToJPEG(
    const QByteArray &imageData, std::optional<qint64> maxWidthPx, double quality, std::optional<qint64> maxBytes);

} // namespace JPEGTranscoder

namespace PhotoCapture {

// transcodeToJPEG with the byte limit whose Base64 text fits maxPayloadBytes characters.
JPEGTranscodeResult transcodeJPEGForGateway(
    const QByteArray &rawData, qint64 maxWidthPx, double quality, qint64 maxPayloadBytes);

} // namespace PhotoCapture

} // namespace vantrel
