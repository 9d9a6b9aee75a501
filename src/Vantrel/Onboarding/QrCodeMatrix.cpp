#include "Vantrel/Onboarding/QrCodeMatrix.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace vantrel {

std::optional<QrCodeMatrix> QrCodeMatrix::encode(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    const std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    QrCodeMatrix matrix;
    matrix.m_size = code->width;
    matrix.m_modules.resize(qsizetype(code->width) * code->width);
    for (qsizetype i = 0; i < matrix.m_modules.size(); ++i)
        matrix.m_modules[i] = (code->data[i] & 1) != 0;
    return matrix;
}

bool QrCodeMatrix::isDark(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_size || y >= m_size)
        return false;
    return m_modules.at(qsizetype(y) * m_size + x);
}

QImage QrCodeMatrix::render(int pixels) const
{
    QImage image(pixels, pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int span = m_size + 2 * quietZone;
    const int module = span > 0 ? pixels / span : 0;
    if (module <= 0)
        return image;
    const int offset = (pixels - module * m_size) / 2;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size; ++x) {
            if (isDark(x, y))
                painter.fillRect(offset + x * module, offset + y * module, module, module, Qt::black);
        }
    }
    return image;
}

} // namespace vantrel
