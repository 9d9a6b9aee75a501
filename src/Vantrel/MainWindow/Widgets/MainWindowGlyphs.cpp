#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"

#include "Vantrel/Chat/Widgets/ChatGlyphs.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace vantrel::MainWindowGlyphs {

namespace {

// 24 x 24 outlines, drawn black and tinted.
const QHash<QString, QByteArray> &glyphs()
{
    static const QHash<QString, QByteArray> table = [] {
        const QByteArray s
            = R"(fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round")";
        const QByteArray f = R"(fill="#000")";
        QHash<QString, QByteArray> t;
        const auto add = [&t](const char *name, const QByteArray &body) {
            t.insert(QString::fromLatin1(name),
                QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)") + body + "</svg>");
        };
        add("bubble.left.fill",
            "<path " + f + R"( d="M4 4h16a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H9l-5 4v-4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z"/>)");
        add("clock", "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s + R"( d="M12 7v5l3.5 2"/>)");
        add("checklist",
            "<path " + s
                + R"( d="M3.5 6l1.5 1.5L8 4.5M3.5 12.5 5 14l3-3M3.5 19 5 20.5 8 17.5M11 6h10M11 12.5h10M11 19h10"/>)");
        add("gearshape",
            "<circle " + s + R"( cx="12" cy="12" r="3"/><path )" + s
                + R"( d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1"/><circle )"
                + s + R"( cx="12" cy="12" r="6.5"/>)");
        add("questionmark.circle",
            "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s
                + R"( d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7v.5"/><circle )" + f
                + R"( cx="12" cy="17" r="1.2"/>)");
        add("arrow.counterclockwise", "<path " + s + R"( d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3M4 3.5V8h4.5"/>)");
        add("square.and.arrow.up", "<path " + s + R"( d="M12 15V3.5M8 7.5l4-4 4 4M8 11H6v10h12V11h-2"/>)");
        add("list.bullet",
            "<path " + s + R"( d="M9 6h11M9 12h11M9 18h11"/><circle )" + f + R"( cx="4.5" cy="6" r="1.3"/><circle )" + f
                + R"( cx="4.5" cy="12" r="1.3"/><circle )" + f + R"( cx="4.5" cy="18" r="1.3"/>)");
        return t;
    }();
    return table;
}

} // namespace

QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    const auto it = glyphs().constFind(name);
    if (it == glyphs().constEnd())
        return ChatGlyphs::pixmap(name, size, color, devicePixelRatio);
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap out(pixels, pixels);
    out.fill(Qt::transparent);
    QSvgRenderer renderer(it.value());
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    painter.end();
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

QIcon icon(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    return QIcon(pixmap(name, size, color, devicePixelRatio));
}

} // namespace vantrel::MainWindowGlyphs
