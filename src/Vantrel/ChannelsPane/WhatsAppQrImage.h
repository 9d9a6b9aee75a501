#pragma once
// The image of a WhatsApp link code sent as a data URL ("data:image/png;base64,...").
//
// The part after the first comma is decoded as strict Base64 (any character outside the
// alphabet, a line break included, aborts) when the head names base64, then read as an image.
// The text is capped at 1 MB before decoding and the image at 4 million pixels before its
// pixels are read. Anything else gives no image; nothing is logged.

#include <QImage>
#include <QString>

#include <optional>

namespace vantrel::whatsappqr {

constexpr qsizetype maxDataUrlLength = 1024 * 1024;
constexpr qint64 maxPixels = 4'000'000;

std::optional<QImage> imageFromDataUrl(const std::optional<QString> &dataUrl);

} // namespace vantrel::whatsappqr
