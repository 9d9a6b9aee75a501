// The region a card hides holds only pixels the card paints alone, and nearly all of them.
#include "Vantrel/Support/Widgets/OpaqueCardRegion.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace vantrel;

namespace OpaqueCardRegionTests {

// A card as the views draw one: a rounded rectangle through the middle of a translucent
// one-pixel outline, filled opaquely, over a background of `under`.
QImage cardOver(const QSize &canvas, const QRect &box, qreal radius, const QColor &under)
{
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(under);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(59, 130, 246, 31), 1));
    painter.setBrush(QColor(20, 20, 22));
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return image;
}

} // namespace OpaqueCardRegionTests

using namespace OpaqueCardRegionTests;

TEST(OpaqueCardRegion, HoldsOnlyWhatTheCardHides)
{
    struct Case
    {
        QRect box;
        qreal radius;
    };
    const Case cases[] = {
        { QRect(10, 7, 300, 120), 16 }, // the composer
        { QRect(3, 5, 200, 40), 12 }, // a quick action
        { QRect(4, 4, 40, 20), 6 }, // a model picker
        { QRect(2, 3, 30, 30), 0 }, // square corners
        { QRect(5, 5, 20, 20), 16 }, // a radius larger than half the card
    };
    for (const Case &c : cases) {
        const QSize canvas = c.box.size() + QSize(20, 20);
        // What differs over black and over white shows through the card.
        const QImage overBlack = cardOver(canvas, c.box, c.radius, Qt::black);
        const QImage overWhite = cardOver(canvas, c.box, c.radius, Qt::white);
        const QRegion hidden = OpaqueCardRegion::inside(c.box, c.radius);
        const auto showsThrough = [&](int x, int y) {
            return x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height()
                || overBlack.pixel(x, y) != overWhite.pixel(x, y);
        };
        int missed = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                if (hidden.contains(QPoint(x, y))) {
                    EXPECT_FALSE(showsThrough(x, y)) << c.radius << " at " << x << "," << y;
                    continue;
                }
                // Left out, though nothing shows through within two pixels of it.
                bool nearEdge = false;
                for (int dy = -2; dy <= 2 && !nearEdge; ++dy) {
                    for (int dx = -2; dx <= 2 && !nearEdge; ++dx)
                        nearEdge = showsThrough(x + dx, y + dy);
                }
                if (!nearEdge)
                    ++missed;
            }
        }
        EXPECT_EQ(missed, 0) << c.radius;
    }
    EXPECT_TRUE(OpaqueCardRegion::inside(QRect(0, 0, 2, 2), 1).isEmpty());
    EXPECT_TRUE(OpaqueCardRegion::inside(QRect(), 12).isEmpty());
}
