#include "Vantrel/Chat/Widgets/ChatTextView.h"

#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QWheelEvent>

#include <cmath>

namespace vantrel {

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

// The browser's colour of text the document leaves uncoloured.
void setTextColor(QTextBrowser *browser, const QColor &color)
{
    if (!color.isValid())
        return;
    QPalette p = browser->palette();
    p.setColor(QPalette::Text, color);
    browser->setPalette(p);
}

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
    // A code block's long lines wrap too: kept whole, they ran past the bubble's edge, where
    // nothing scrolls, and their ends could not be read.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (!block.blockFormat().nonBreakableLines())
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.setNonBreakableLines(false);
        QTextCursor(block).setBlockFormat(format);
    }
    document->setParent(this);
    // The text colour goes to the palettes the document is painted with (this view's painting
    // and the browser's), not to this widget's own: setting a widget's palette resolves and
    // hands it down to the children, for every row the list builds.
    m_textColor = color;
    m_paintPaletteKey = 0;
    QTextDocument *old = m_document;
    m_document = document.release();
    if (m_browser) {
        m_browser->setFont(font);
        setTextColor(m_browser, color);
        m_browser->setDocument(m_document);
    }
    delete old;
    m_heights.clear();
    m_idealWidth = -1;
    m_narrowsAlike = false;
    updateGeometry();
    update();
    if (QAccessible::isActive() && !m_browser) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void ChatTextView::setMarkdown(const QString &text, chat::ChatMarkdownContext context,
    chat::ChatMarkdownVariant variant, const QFont &font, const QColor &color)
{
    chat::ChatMarkdownRenderer renderer(text, context, variant, font, color, ChatColors::accent(this));
    renderer.setPlainTextFromPalette(true);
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
    m_narrowsAlike = false;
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

QString ChatTextView::readableText() const
{
    // The browser, once made, gives the same text with its selection and links.
    return m_browser || !m_document ? QString() : m_document->toPlainText();
}

QTextBrowser *ChatTextView::makeInteractive()
{
    if (m_browser)
        return m_browser;
    document();
    auto *browser = new ChatTextBrowser(this);
    browser->setFont(m_document->defaultFont());
    setTextColor(browser, m_textColor);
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
    if (width != m_maxTextWidth && laysOutAsAtWidest(width)) {
        // A text narrower than the widest width is shown at its ideal width: the same lines.
        const int height = measure(m_maxTextWidth);
        m_heights.insert(width, height);
        return height;
    }
    QTextDocument *doc = m_document;
    const qreal laidOut = doc->textWidth();
    const bool same = laidOut > 0 && qFuzzyCompare(laidOut, qreal(width));
    if (!same)
        doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height()));
    if (m_idealWidth < 0 && width == m_maxTextWidth) {
        m_idealWidth = qMin(m_maxTextWidth, int(std::ceil(doc->idealWidth())) + 2);
        m_narrowsAlike = narrowsAlike(*doc);
    }
    if (!same && m_browser)
        doc->setTextWidth(laidOut);
    if (m_heights.size() > 16)
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

bool ChatTextView::narrowsAlike(const QTextDocument &document)
{
    // Every line of such a text starts at the left edge and keeps its breaks while the width
    // stays at least as wide as the widest line (no table spreads over the width, no line is
    // centred, justified or set from the right).
    if (!document.rootFrame()->childFrames().isEmpty())
        return false;
    const auto leftAligned = [](Qt::Alignment alignment) {
        const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
        return horizontal == Qt::Alignment() || horizontal == Qt::AlignLeft;
    };
    if (!leftAligned(document.defaultTextOption().alignment()))
        return false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textDirection() != Qt::LeftToRight || !leftAligned(block.blockFormat().alignment()))
            return false;
    }
    return true;
}

bool ChatTextView::laysOutAsAtWidest(int width) const
{
    // Only known once the document was laid out at its widest width (where its ideal width is
    // found). The lines then break the same at any width down to the widest line (a word that
    // did not fit still does not), and they sit at the same places.
    return m_narrowsAlike && m_idealWidth >= 0 && width >= m_idealWidth && width <= m_maxTextWidth;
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
    // The layout at the widest width paints the same lines as one at the shown width would,
    // when the text is no wider than shown (see laysOutAsAtWidest).
    const qreal laidOut = m_document->textWidth();
    const bool asWidest = qFuzzyCompare(laidOut, qreal(m_maxTextWidth)) && laysOutAsAtWidest(width());
    if (!qFuzzyCompare(laidOut, qreal(width())) && !asWidest)
        m_document->setTextWidth(width());
    QPainter painter(this);
    painter.setClipRect(event->rect());
    // The widget's palette with the text colour (kept while the widget's palette stays the same).
    if (m_paintPaletteKey != palette().cacheKey() || m_paintPaletteKey == 0) {
        m_paintPalette = palette();
        m_paintPaletteKey = m_paintPalette.cacheKey();
        if (m_textColor.isValid())
            m_paintPalette.setColor(QPalette::Text, m_textColor);
    }
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = m_paintPalette;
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

} // namespace vantrel
