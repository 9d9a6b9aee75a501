#include "Vantrel/NodeMode/JPEGTranscoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

using namespace vantrel;

namespace {

// A JPEG of the given stored size: red in the top-left quarter, blue elsewhere; with an EXIF
// orientation tag when one is given (an APP1 segment right after the start marker).
QByteArray fixtureJpeg(int width, int height, int orientation = 0, int quality = 90, bool noise = false)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    {
        QPainter painter(&image);
        painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    }
    if (noise) {
        QRandomGenerator random(7);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, random.generate() | 0xff000000u);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    if (orientation == 0)
        return out;
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2a\0\0\0\x08", 8); // big-endian TIFF header, first directory at 8
    exif += QByteArray("\0\x01", 2); // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // orientation, SHORT, count 1
    exif += char(0);
    exif += char(orientation);
    exif += QByteArray("\0\0", 2);
    exif += QByteArray("\0\0\0\0", 4); // no next directory
    QByteArray segment("\xff\xe1", 2);
    const int length = exif.size() + 2;
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += exif;
    return out.left(2) + segment + out.mid(2);
}

QImage decode(const QByteArray &jpeg)
{
    QImage image;
    EXPECT_TRUE(image.loadFromData(jpeg, "jpeg"));
    return image;
}

bool reddish(QRgb pixel)
{
    return qRed(pixel) > 180 && qBlue(pixel) < 80;
}

} // namespace

TEST(JPEGTranscoder, WidthTargetKeepsTheAspectAndHonoursTheOrientation)
{
    struct Case
    {
        int orientation;
        std::optional<qint64> maxWidth;
        int width, height;
    } cases[] = {
        { 0, 160, 160, 120 }, // 400 x 300 down to 160 wide
        { 1, 160, 160, 120 },
        { 6, 160, 160, 213 }, // shown upright as 300 x 400: longest side 213
        { 8, 160, 160, 213 },
        { 3, 160, 160, 120 }, // a half turn keeps the width
        { 0, std::nullopt, 400, 300 },
        { 0, 0, 400, 300 },
        { 0, -1, 400, 300 },
        { 0, 400, 400, 300 }, // never enlarged
        { 0, 4000, 400, 300 },
        { 6, 300, 300, 400 },
    };
    for (const Case &c : cases) {
        const JPEGTranscodeResult result
            = JPEGTranscoder::transcodeToJPEG(fixtureJpeg(400, 300, c.orientation), c.maxWidth, 0.9, std::nullopt);
        EXPECT_EQ(result.width, c.width) << c.orientation << " " << c.maxWidth.value_or(-99);
        EXPECT_EQ(result.height, c.height) << c.orientation << " " << c.maxWidth.value_or(-99);
        const QImage image = decode(result.data);
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
    }
}

TEST(JPEGTranscoder, OrientationIsBakedIntoThePixels)
{
    // Orientation 6: the stored top-left corner shows at the top right.
    const QImage turned = decode(JPEGTranscoder::transcodeToJPEG(fixtureJpeg(400, 300, 6), 150, 0.9, {}).data);
    ASSERT_EQ(turned.size(), QSize(150, 200));
    EXPECT_TRUE(reddish(turned.pixel(140, 10)));
    EXPECT_FALSE(reddish(turned.pixel(10, 10)));
    // The output carries no orientation tag of its own.
    const QByteArray plain = JPEGTranscoder::transcodeToJPEG(fixtureJpeg(400, 300, 6), 150, 0.9, {}).data;
    QBuffer buffer;
    buffer.setData(plain);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone);
}

TEST(JPEGTranscoder, FailuresCarryTheirTexts)
{
    try {
        JPEGTranscoder::transcodeToJPEG(QByteArray("not an image at all"), 100, 0.9, {});
        FAIL() << "decoded text";
    } catch (const JPEGTranscodeError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("Failed to decode image data"));
    }
    try {
        JPEGTranscoder::transcodeToJPEG(fixtureJpeg(64, 64, 0, 100, true), std::nullopt, 1.0, 10);
        FAIL() << "fitted in 10 bytes";
    } catch (const JPEGTranscodeError &e) {
        EXPECT_EQ(e.kind(), JPEGTranscodeError::Kind::sizeLimitExceeded);
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("JPEG exceeds size limit (")));
        EXPECT_TRUE(e.description().endsWith(QStringLiteral(" bytes > 10 bytes)"))) << e.what();
    }
}

TEST(JPEGTranscoder, ByteBudgetLowersQualityThenSize)
{
    const QByteArray noisy = fixtureJpeg(600, 400, 0, 95, true);
    const JPEGTranscodeResult once = JPEGTranscoder::transcodeToJPEG(noisy, std::nullopt, 0.9, 0);
    // Without a budget one encode is returned whatever its size.
    EXPECT_EQ(once.width, 600);
    // A budget exactly the size of the first encode fits at once, unchanged.
    const JPEGTranscodeResult exact = JPEGTranscoder::transcodeToJPEG(noisy, std::nullopt, 0.9, once.data.size());
    EXPECT_EQ(exact.data, once.data);
    // A tighter budget gives a smaller result within it.
    const qint64 budget = once.data.size() / 6;
    const JPEGTranscodeResult fitted = JPEGTranscoder::transcodeToJPEG(noisy, std::nullopt, 0.9, budget);
    EXPECT_LE(fitted.data.size(), budget);
    EXPECT_EQ(decode(fitted.data).size(), QSize(fitted.width, fitted.height));
    // Quality out of range is limited.
    EXPECT_DOUBLE_EQ(JPEGTranscoder::clampQuality(2.0), 1.0);
    EXPECT_DOUBLE_EQ(JPEGTranscoder::clampQuality(0), 0.05);
    // The gateway budget: Base64 characters to raw bytes.
    try {
        PhotoCapture::transcodeJPEGForGateway(noisy, 1600, 0.9, 10);
        FAIL();
    } catch (const JPEGTranscodeError &e) {
        EXPECT_TRUE(e.description().endsWith(QStringLiteral(" bytes > 6 bytes)"))) << e.what();
    }
}
