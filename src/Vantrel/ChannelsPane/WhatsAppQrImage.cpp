#include "Vantrel/ChannelsPane/WhatsAppQrImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace vantrel::whatsappqr {

std::optional<QImage> imageFromDataUrl(const std::optional<QString> &dataUrl)
{
    if (!dataUrl || dataUrl->size() > maxDataUrlLength)
        return std::nullopt;
    const qsizetype comma = dataUrl->indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    if (!QStringView(*dataUrl).left(comma).contains(QLatin1String("base64")))
        return std::nullopt;
    const QStringView payload = QStringView(*dataUrl).mid(comma + 1);
    // Non-Latin-1 characters are outside the alphabet anyway; keep them from folding into it.
    for (const QChar c : payload) {
        if (c.unicode() > 127)
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        payload.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QByteArray bytes = *decoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

} // namespace vantrel::whatsappqr
