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

#include <cmath>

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

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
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
void roundedPanel(
    QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke, qreal strokeWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    if (stroke.alpha() > 0 && strokeWidth > 0) {
        const qreal half = strokeWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(stroke, strokeWidth));
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
    }
    painter.restore();
}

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
void softShadowRoundedRect(
    QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal radius, QPointF offset)
{
    const int corner = int(std::ceil(cornerRadius));
    const int pad = int(std::ceil(radius / 2)) + 1;
    // The tile's rounded rectangle: two corners and a two-pixel straight run each way.
    const int inner = 2 * corner + 4;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A smaller rectangle rounds its corners to less than the radius: stroke it as it is.
    if (rect.width() < inner || rect.height() < inner || dpr != std::round(dpr)) {
        QPainterPath path;
        path.addRoundedRect(rect, cornerRadius, cornerRadius);
        softShadow(painter, path, color, radius, offset);
        return;
    }
    const QString key = QStringLiteral("vantrel-chat-shadow:%1:%2:%3:%4")
                            .arg(cornerRadius)
                            .arg(radius)
                            .arg(color.rgba(), 0, 16)
                            .arg(dpr);
    QPixmap tile;
    if (!QPixmapCache::find(key, &tile)) {
        const int size = inner + 2 * pad;
        tile = QPixmap(QSize(size, size) * dpr);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter tilePainter(&tile);
        QPainterPath path;
        path.addRoundedRect(QRectF(pad, pad, inner, inner), cornerRadius, cornerRadius);
        softShadow(tilePainter, path, color, radius, QPointF());
        tilePainter.end();
        QPixmapCache::insert(key, tile);
    }
    // Corners as they are, edges stretched along; the middle lies under the bubble and is left out.
    const int m = pad + corner + 1; // the slice: the corner with its pad
    const int t = inner + 2 * pad;
    const QRect target = rect.translated(offset).toAlignedRect().adjusted(-pad, -pad, pad, pad);
    const int x0 = target.left(), x1 = target.left() + m, x2 = target.right() + 1 - m;
    const int y0 = target.top(), y1 = target.top() + m, y2 = target.bottom() + 1 - m;
    const auto piece = [&](int tx, int ty, int tw, int th, int sx, int sy, int sw, int sh) {
        if (tw > 0 && th > 0)
            painter.drawPixmap(QRectF(tx, ty, tw, th), tile, QRectF(sx * dpr, sy * dpr, sw * dpr, sh * dpr));
    };
    piece(x0, y0, m, m, 0, 0, m, m);
    piece(x2, y0, m, m, t - m, 0, m, m);
    piece(x0, y2, m, m, 0, t - m, m, m);
    piece(x2, y2, m, m, t - m, t - m, m, m);
    piece(x1, y0, x2 - x1, m, m, 0, t - 2 * m, m);
    piece(x1, y2, x2 - x1, m, m, t - m, t - 2 * m, m);
    piece(x0, y1, m, y2 - y1, 0, m, m, t - 2 * m);
    piece(x2, y1, m, y2 - y1, t - m, m, m, t - 2 * m);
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
    return { m_idealWidth, measure(m_idealWidth) };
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
