#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include "Vantrel/Chat/ChatScreenshot.h"
#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/Widgets/ChatGlyphs.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>

#include <array>
#include <cmath>
#include <functional>
#include <optional>

namespace vantrel {

namespace {
ChatViewEnvironment::HtmlPreviewFactory &defaultHtmlPreview()
{
    static ChatViewEnvironment::HtmlPreviewFactory factory;
    return factory;
}
} // namespace

void ChatViewEnvironment::setDefaultHtmlPreview(HtmlPreviewFactory factory)
{
    defaultHtmlPreview() = std::move(factory);
}

ChatViewEnvironment ChatViewEnvironment::standard()
{
    ChatViewEnvironment environment;
    environment.makeHtmlPreview = defaultHtmlPreview();
    environment.chooseFiles = [](QWidget *parent) -> QCoro::Task<QList<QUrl>> {
        auto *dialog = new QFileDialog(parent, QStringLiteral("Select files to attach"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setNameFilters({ QStringLiteral("Attachments (*.png *.jpg *.jpeg *.gif *.heic *.webp *.bmp *.tiff "
                                                "*.pdf *.txt *.md *.xls *.xlsx *.ods *.ppt *.pptx *.odp *.key *.doc "
                                                "*.docx *.csv)") });
        const auto answer = AsyncPromise<QList<QUrl>>::create();
        QObject::connect(dialog, &QDialog::finished, dialog, [answer, dialog](int result) {
            answer->resolve(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
        });
        dialog->open();
        const QList<QUrl> urls = co_await answer->wait();
        co_return urls;
    };
    environment.takeScreenshot = []() -> QCoro::Task<std::optional<QByteArray>> {
        ChatScreenshot screenshot = ChatScreenshot::forThisSession();
        const auto data = co_await screenshot.capture();
        co_return data;
    };
    return environment;
}

namespace ChatClipboard {
void copyText(const QString &text)
{
    auto *mime = new QMimeData;
    mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
}
} // namespace ChatClipboard

namespace ChatColors {
QColor label(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}
QColor secondary(const QWidget *widget)
{
    QColor c = label(widget);
    c.setAlphaF(0.62f);
    return c;
}
QColor tertiary(const QWidget *widget)
{
    QColor c = label(widget);
    c.setAlphaF(0.38f);
    return c;
}
QColor accent(const QWidget *widget)
{
    return widget->palette().color(QPalette::Highlight);
}
QColor material(const QWidget *widget, bool thin)
{
    const bool dark = ChatTheme::isDark(widget->palette());
    if (dark)
        return ChatTheme::white(thin ? 0.2 : 0.16, 0.97);
    return ChatTheme::white(thin ? 0.93 : 0.97, 0.97);
}
} // namespace ChatColors

namespace ChatText {

QFont pixelFont(int pixels, QFont::Weight weight, bool italic)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

QFont monoFont(int pixels)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels);
    return font;
}

namespace {

// A label that works out its height for a width once per text, font and width. A selectable
// wrapped label lays its text out again whenever it is asked, and the list's layouts ask a row's
// labels several times over while they build, measure and show it.
class ChatLabel : public QLabel
{
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override
    {
        if (text() != m_text || font() != m_font || wordWrap() != m_wordWrap || contentsMargins() != m_margins) {
            m_heights.clear();
            m_text = text();
            m_font = font();
            m_wordWrap = wordWrap();
            m_margins = contentsMargins();
        }
        if (const auto it = m_heights.constFind(width); it != m_heights.constEnd())
            return *it;
        const int height = QLabel::heightForWidth(width);
        if (m_heights.size() > 16)
            m_heights.clear();
        m_heights.insert(width, height);
        return height;
    }

private:
    mutable QHash<int, int> m_heights;
    mutable QString m_text;
    mutable QFont m_font;
    mutable bool m_wordWrap = false;
    mutable QMargins m_margins;
};

} // namespace

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new ChatLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

} // namespace ChatText

namespace ChatPaint {
void softShadow(QPainter &painter, const QPainterPath &path, const QColor &color, qreal radius, QPointF offset)
{
    // A few widening translucent strokes: cheap enough for thousands of bubbles.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(offset);
    const int steps = 3;
    for (int i = steps; i >= 1; --i) {
        QColor c = color;
        c.setAlphaF(float(color.alphaF() / (steps + 1)));
        painter.setPen(QPen(c, radius * i / steps, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}
namespace {

// A picture drawn once and then over rectangles of any size. Along an axis where the target is
// at least the picture's size, the first and last `margin` pixels are copied as they are and the
// run between is stretched from the picture's middle (which must be the same all along); along
// an axis where it is smaller, target and picture are equally long and copied as they are.
// Stretching both ways, only the `edge` pixels next to each side are copied between the
// corners (what lies further in is the same all over: `inside`, or nothing).
struct NineSlice
{
    QPixmap tile;
    QSize size; // logical
    int margin = 0;
    int edge = 0;
    bool stretchX = false;
    bool stretchY = false;

    void draw(QPainter &painter, const QRect &target, qreal dpr, const std::optional<QColor> &inside) const
    {
        const auto copy = [&](const QRect &to, const QRect &from) {
            if (to.width() > 0 && to.height() > 0)
                painter.drawPixmap(
                    QRectF(to), tile, QRectF(from.x() * dpr, from.y() * dpr, from.width() * dpr, from.height() * dpr));
        };
        const int x = target.x(), y = target.y(), w = target.width(), h = target.height();
        const int tw = size.width(), th = size.height(), m = margin;
        if (!stretchX && !stretchY) {
            copy(target, QRect(QPoint(), size));
        } else if (!stretchY) {
            copy(QRect(x, y, m, h), QRect(0, 0, m, th));
            copy(QRect(x + m, y, w - 2 * m, h), QRect(m, 0, tw - 2 * m, th));
            copy(QRect(x + w - m, y, m, h), QRect(tw - m, 0, m, th));
        } else if (!stretchX) {
            copy(QRect(x, y, w, m), QRect(0, 0, tw, m));
            copy(QRect(x, y + m, w, h - 2 * m), QRect(0, m, tw, th - 2 * m));
            copy(QRect(x, y + h - m, w, m), QRect(0, th - m, tw, m));
        } else {
            const int e = edge;
            copy(QRect(x, y, m, m), QRect(0, 0, m, m));
            copy(QRect(x + w - m, y, m, m), QRect(tw - m, 0, m, m));
            copy(QRect(x, y + h - m, m, m), QRect(0, th - m, m, m));
            copy(QRect(x + w - m, y + h - m, m, m), QRect(tw - m, th - m, m, m));
            copy(QRect(x + m, y, w - 2 * m, e), QRect(m, 0, tw - 2 * m, e));
            copy(QRect(x + m, y + h - e, w - 2 * m, e), QRect(m, th - e, tw - 2 * m, e));
            copy(QRect(x, y + m, e, h - 2 * m), QRect(0, m, e, th - 2 * m));
            copy(QRect(x + w - e, y + m, e, h - 2 * m), QRect(tw - e, m, e, th - 2 * m));
            if (inside) {
                painter.fillRect(QRect(x + e, y + m, w - 2 * e, h - 2 * m), *inside);
                painter.fillRect(QRect(x + m, y + e, w - 2 * m, m - e), *inside);
                painter.fillRect(QRect(x + m, y + h - m, w - 2 * m, m - e), *inside);
            }
        }
    }
};

// How long a nine-slice picture is along an axis where the target is `length` long: `run` when
// that is at least `run` (the axis stretches), the target's own length otherwise; nothing when
// the target cannot be copied pixel for pixel (a fractional length).
std::optional<int> sliceLength(qreal length, int run)
{
    if (length >= run)
        return run;
    if (length <= 0 || length != std::round(length))
        return std::nullopt;
    return int(length);
}

} // namespace

void softShadowRoundedRect(
    QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal radius, QPointF offset)
{
    const int corner = int(std::ceil(cornerRadius));
    const int pad = int(std::ceil(radius / 2)) + 1;
    // The tile's rounded rectangle: two corners and a two-pixel straight run each way.
    const int inner = 2 * corner + 4;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const std::optional<int> width = sliceLength(rect.width(), inner);
    const std::optional<int> height = sliceLength(rect.height(), inner);
    const QPointF at = rect.topLeft() + offset;
    // Off the pixel grid the tile would not match: stroke the rectangle as it is.
    if (!width || !height || dpr != std::round(dpr) || at != at.toPoint()) {
        QPainterPath path;
        path.addRoundedRect(rect, cornerRadius, cornerRadius);
        softShadow(painter, path, color, radius, offset);
        return;
    }
    // A rectangle shorter (or narrower) than the tile has a tile of its own height (width): its
    // corners are rounded to less than the radius.
    const QString key = QStringLiteral("vantrel-chat-shadow:%1:%2:%3:%4:%5x%6")
                            .arg(cornerRadius)
                            .arg(radius)
                            .arg(color.rgba(), 0, 16)
                            .arg(dpr)
                            .arg(*width)
                            .arg(*height);
    NineSlice slice;
    slice.size = QSize(*width, *height) + QSize(2 * pad, 2 * pad);
    slice.margin = pad + corner + 1; // the corner with its pad
    // Past the widest stroke (and its antialiasing) the shadow's edges are empty.
    slice.edge = std::min(slice.margin, 2 * pad + 1);
    slice.stretchX = *width == inner;
    slice.stretchY = *height == inner;
    if (!QPixmapCache::find(key, &slice.tile)) {
        slice.tile = QPixmap(slice.size * dpr);
        slice.tile.setDevicePixelRatio(dpr);
        slice.tile.fill(Qt::transparent);
        QPainter tilePainter(&slice.tile);
        QPainterPath path;
        path.addRoundedRect(QRectF(pad, pad, *width, *height), cornerRadius, cornerRadius);
        softShadow(tilePainter, path, color, radius, QPointF());
        tilePainter.end();
        QPixmapCache::insert(key, slice.tile);
    }
    // The middle lies under the bubble and is left out.
    const QRect target
        = QRect(at.toPoint(), QSize(int(rect.width()), int(rect.height()))).adjusted(-pad, -pad, pad, pad);
    slice.draw(painter, target, dpr, std::nullopt);
}

namespace {

// Paints `paint` (a drawing within `pad` of a rectangle, the same for every rectangle of a size
// class) over `rect`: from a nine-slice picture made once per `look` when the rectangle lies on
// the pixel grid, as it is otherwise. See NineSlice for `margin`, `edge` and `inside`.
void paintSliced(QPainter &painter, const QRectF &rect, const QString &look, int pad, int margin, int edge,
    const std::optional<QColor> &inside, const std::function<void(QPainter &, const QRectF &)> &paint)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int run = 2 * (margin - pad) + 2;
    const std::optional<int> width = sliceLength(rect.width(), run);
    const std::optional<int> height = sliceLength(rect.height(), run);
    if (!width || !height || dpr != std::round(dpr) || rect.topLeft() != rect.topLeft().toPoint()) {
        painter.save();
        paint(painter, rect);
        painter.restore();
        return;
    }
    const QString key = QStringLiteral("vantrel-chat-slices:%1:%2:%3x%4").arg(look).arg(dpr).arg(*width).arg(*height);
    NineSlice slice;
    slice.size = QSize(*width, *height) + QSize(2 * pad, 2 * pad);
    slice.margin = margin;
    slice.edge = edge;
    slice.stretchX = *width == run;
    slice.stretchY = *height == run;
    if (!QPixmapCache::find(key, &slice.tile)) {
        slice.tile = QPixmap(slice.size * dpr);
        slice.tile.setDevicePixelRatio(dpr);
        slice.tile.fill(Qt::transparent);
        QPainter tilePainter(&slice.tile);
        paint(tilePainter, QRectF(pad, pad, *width, *height));
        tilePainter.end();
        QPixmapCache::insert(key, slice.tile);
    }
    slice.draw(painter, rect.toAlignedRect().adjusted(-pad, -pad, pad, pad), dpr, inside);
}

QString colourKey(const QColor &colour)
{
    return QString::number(colour.rgba64(), 16);
}

} // namespace

void roundedPanel(
    QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke, qreal strokeWidth)
{
    const bool stroked = stroke.alpha() > 0 && strokeWidth > 0;
    const QString look = QStringLiteral("panel:%1:%2:%3:%4")
                             .arg(radius)
                             .arg(colourKey(fill), stroked ? colourKey(stroke) : QString())
                             .arg(stroked ? strokeWidth : 0);
    // Inside the stroke (and the edge's antialiasing) the fill alone.
    const int edge = stroked ? int(std::ceil(strokeWidth)) + 1 : 1;
    paintSliced(painter, rect, look, 0, int(std::ceil(radius)) + 2, edge, fill, [&](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
        if (stroked) {
            const qreal half = strokeWidth / 2;
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(stroke, strokeWidth));
            p.drawRoundedRect(r.adjusted(half, half, -half, -half), radius - half, radius - half);
        }
    });
}

void roundedBorder(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal width)
{
    const QString look = QStringLiteral("border:%1:%2:%3").arg(cornerRadius).arg(colourKey(color)).arg(width);
    paintSliced(painter, rect, look, 0, int(std::ceil(cornerRadius)) + 2, int(std::ceil(width)) + 1, std::nullopt,
        [&](QPainter &p, const QRectF &r) {
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath edge;
            const qreal half = width / 2;
            edge.addRoundedRect(r.adjusted(half, half, -half, -half), cornerRadius, cornerRadius);
            p.setPen(QPen(color, width));
            p.setBrush(Qt::NoBrush);
            p.drawPath(edge);
        });
}

void shadowedRoundedPanel(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &fill,
    const QColor &border, qreal borderWidth, const QColor &shadow, qreal shadowRadius, QPointF shadowOffset)
{
    const int corner = int(std::ceil(cornerRadius));
    const int reach = int(std::ceil(std::max(std::abs(shadowOffset.x()), std::abs(shadowOffset.y()))));
    const int spread = int(std::ceil(shadowRadius / 2));
    const int pad = spread + 1 + reach;
    const QString look = QStringLiteral("shadowed:%1:%2:%3:%4:%5:%6:%7,%8")
                             .arg(cornerRadius)
                             .arg(colourKey(fill), colourKey(border))
                             .arg(borderWidth)
                             .arg(colourKey(shadow))
                             .arg(shadowRadius)
                             .arg(shadowOffset.x())
                             .arg(shadowOffset.y());
    // The corners end past the corner, the shadow moved by its offset and the widest shadow
    // stroke (with its antialiasing); along the edges, past the shadow and the border the fill
    // is alone.
    const int margin = pad + corner + reach + spread + 2;
    const int edge = pad + reach + spread + 2;
    paintSliced(painter, rect, look, pad, margin, edge, fill, [&](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        softShadowRoundedRect(p, r, cornerRadius, shadow, shadowRadius, shadowOffset);
        QPainterPath outline;
        outline.addRoundedRect(r, cornerRadius, cornerRadius);
        p.fillPath(outline, fill);
        roundedBorder(p, r, cornerRadius, border, borderWidth);
    });
}
} // namespace ChatPaint

// ---- ChatTextView ----

namespace {

// The browser a text view puts over its text once the pointer comes near: it selects, copies
// and follows links; the list scrolls, not the text.
class ChatTextBrowser : public QTextBrowser
{
public:
    explicit ChatTextBrowser(QWidget *parent)
        : QTextBrowser(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setReadOnly(true);
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
        setFocusPolicy(Qt::ClickFocus);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
        setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    }

protected:
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
    void resizeEvent(QResizeEvent *event) override
    {
        QTextBrowser::resizeEvent(event);
        verticalScrollBar()->setValue(0);
    }
};

} // namespace

ChatTextView::ChatTextView(const ChatViewEnvironment *environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
{
    // No document until a text is set: making one is dear, and every row makes its own.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ChatTextView::~ChatTextView()
{
    // The browser lets go of the document before it goes.
    delete m_browser;
}

void ChatTextView::adopt(std::unique_ptr<QTextDocument> document, const QFont &font, const QColor &color)
{
    document->setDocumentMargin(0);
    // Long words break where they must, as in a text browser.
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    document->setParent(this);
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    QTextDocument *old = m_document;
    m_document = document.release();
    if (m_browser) {
        m_browser->setFont(font);
        m_browser->setDocument(m_document);
    }
    delete old;
    m_heights.clear();
    m_idealWidth = -1;
    updateGeometry();
    update();
}

void ChatTextView::setMarkdown(const QString &text, chat::ChatMarkdownContext context,
    chat::ChatMarkdownVariant variant, const QFont &font, const QColor &color)
{
    chat::ChatMarkdownRenderer renderer(text, context, variant, font, color, ChatColors::accent(this));
    chat::ChatMarkdownRendering rendering = renderer.render();
    adopt(std::move(rendering.document), font, color);
}

void ChatTextView::setPlain(const QString &text, const QFont &font, const QColor &color)
{
    auto document = std::make_unique<chat::ChatMarkdownDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font);
    document->setPlainText(text);
    adopt(std::move(document), font, color);
}

void ChatTextView::setMaximumTextWidth(int width)
{
    m_maxTextWidth = qMax(40, width);
    m_heights.clear();
    m_idealWidth = -1;
    updateGeometry();
}

QTextDocument *ChatTextView::document() const
{
    if (!m_document) {
        m_document = new chat::ChatMarkdownDocument(const_cast<ChatTextView *>(this));
        m_document->setDocumentMargin(0);
    }
    return m_document;
}

QTextBrowser *ChatTextView::makeInteractive()
{
    if (m_browser)
        return m_browser;
    document();
    auto *browser = new ChatTextBrowser(this);
    browser->setFont(m_document->defaultFont());
    // The browser's own first document goes; this one stays ours.
    browser->setDocument(m_document);
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        chat::ChatMarkdownRenderer::activateLink(
            url, m_environment ? m_environment->deepLinks : nullptr, m_environment ? m_environment->openUrl : nullptr);
    });
    browser->setGeometry(rect());
    m_browser = browser;
    browser->show();
    return browser;
}

int ChatTextView::measure(int width) const
{
    // Results are kept per document. Every change of width lays the whole document out again,
    // so the document stays laid out at the width measured last (mostly the one it is shown
    // at); painting lays it out at the shown width if that differs. The browser paints and
    // hit-tests the layout it made at its own width: for it the width is put back.
    if (const auto it = m_heights.constFind(width); it != m_heights.constEnd())
        return *it;
    if (!m_document)
        return 0;
    QTextDocument *doc = m_document;
    const qreal laidOut = doc->textWidth();
    const bool same = laidOut > 0 && qFuzzyCompare(laidOut, qreal(width));
    if (!same)
        doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height()));
    if (m_idealWidth < 0 && width == m_maxTextWidth)
        m_idealWidth = qMin(m_maxTextWidth, int(std::ceil(doc->idealWidth())) + 2);
    if (!same && m_browser)
        doc->setTextWidth(laidOut);
    if (m_heights.size() > 16)
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

int ChatTextView::heightForWidth(int width) const
{
    return measure(width);
}

void ChatTextView::setFillsWidth(bool fills)
{
    m_fillsWidth = fills;
    updateGeometry();
}

QSize ChatTextView::sizeHint() const
{
    if (m_fillsWidth) {
        // As wide as allowed: only the height at the shown width is needed.
        const int shown = testAttribute(Qt::WA_Resized) ? width() : 0;
        return { m_maxTextWidth, measure(shown > 0 ? qMin(shown, m_maxTextWidth) : m_maxTextWidth) };
    }
    if (m_idealWidth < 0) {
        m_heights.remove(m_maxTextWidth);
        measure(m_maxTextWidth);
    }
    // The height at the widest: no line breaks anew at the ideal width (nothing is wider), and
    // the layouts take a text view's height from heightForWidth at the width it gets; so the
    // document is not laid out once more at a width it may never be shown at.
    return { m_idealWidth, measure(m_maxTextWidth) };
}

QSize ChatTextView::minimumSizeHint() const
{
    return { 40, 0 };
}

void ChatTextView::paintEvent(QPaintEvent *event)
{
    if (m_browser || !m_document || width() <= 0)
        return; // the browser paints the text
    if (!qFuzzyCompare(m_document->textWidth(), qreal(width())))
        m_document->setTextWidth(width());
    QPainter painter(this);
    painter.setClipRect(event->rect());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.clip = event->rect();
    m_document->documentLayout()->draw(&painter, context);
}

void ChatTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_browser)
        m_browser->setGeometry(rect());
    if (measure(width()) != height())
        updateGeometry();
}

void ChatTextView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    makeInteractive();
}

void ChatTextView::forwardMouse(QMouseEvent *event)
{
    // A press that came before the browser (or a drag that began on this view) goes on to it.
    QTextBrowser *browser = makeInteractive();
    QMouseEvent forwarded(event->type(), browser->viewport()->mapFrom(this, event->position()), event->scenePosition(),
        event->globalPosition(), event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    QApplication::sendEvent(browser->viewport(), &forwarded);
    event->setAccepted(forwarded.isAccepted());
}

void ChatTextView::mousePressEvent(QMouseEvent *event)
{
    forwardMouse(event);
}

void ChatTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_browser)
        forwardMouse(event);
    else
        event->ignore();
}

void ChatTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_browser)
        forwardMouse(event);
    else
        event->ignore();
}

void ChatTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    forwardMouse(event);
}

// ---- ChatIconButton ----

ChatIconButton::ChatIconButton(const QString &symbol, int glyphSize, const QString &toolTip, QWidget *parent)
    : QToolButton(parent)
    , m_symbol(symbol)
    , m_glyphSize(glyphSize)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFocusPolicy(Qt::TabFocus);
    setIconSize(QSize(glyphSize, glyphSize));
    refresh();
}

void ChatIconButton::setSymbol(const QString &symbol, std::optional<QColor> color)
{
    m_symbol = symbol;
    m_color = std::move(color);
    refresh();
}

void ChatIconButton::setToolTipText(const QString &toolTip)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
}

void ChatIconButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void ChatIconButton::refresh()
{
    setIcon(
        ChatGlyphs::icon(m_symbol, m_glyphSize, m_color.value_or(ChatColors::secondary(this)), devicePixelRatioF()));
}

// ---- ChatSpinner ----

ChatSpinner::ChatSpinner(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void ChatSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = qMax(1.5, m_size / 8.0);
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    QColor track = m_color.value_or(ChatColors::label(this));
    QColor arc = track;
    track.setAlphaF(0.15f);
    painter.setPen(QPen(track, w));
    painter.drawEllipse(r);
    painter.setPen(QPen(arc, w, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(r, -m_angle * 16, 100 * 16);
}

void ChatSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ChatSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace vantrel
