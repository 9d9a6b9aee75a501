#pragma once
// A QR code made on this machine (libqrencode): the square of dark and light modules for some
// bytes, at error correction level M. Pairing links are one-time credentials, so they are
// never sent to an outside service to be drawn.

#include <QByteArray>
#include <QImage>
#include <QList>

#include <optional>

namespace vantrel {

class QrCodeMatrix
{
public:
    // None when the bytes are empty or too long for any QR version.
    static std::optional<QrCodeMatrix> encode(const QByteArray &data);

    // Modules per side (without the quiet zone).
    int size() const { return m_size; }
    bool isDark(int x, int y) const;

    // The code with a 4-module light quiet zone, drawn for a square of `pixels` device pixels:
    // each module a whole number of pixels (no smoothing), the code centred on white.
    QImage render(int pixels) const;

    static constexpr int quietZone = 4;

private:
    int m_size = 0;
    QList<bool> m_modules;
};

} // namespace vantrel
