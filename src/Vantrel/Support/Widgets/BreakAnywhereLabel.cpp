#include "Vantrel/Support/Widgets/BreakAnywhereLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {

BreakAnywhereLabel::BreakAnywhereLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
    // The pointer's shape over a link follows it.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

BreakAnywhereLabel::~BreakAnywhereLabel() = default;

QTextDocument &BreakAnywhereLabel::document(qreal width) const
{
    const QString fontKey = font().key();
    if (!m_document || m_laidText != text() || m_laidFont != fontKey || m_laidFormat != textFormat()) {
        m_document = std::make_unique<QTextDocument>();
        m_document->setUndoRedoEnabled(false);
        m_document->setDocumentMargin(0);
        m_document->setDefaultFont(font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(Qt::Alignment(int(alignment() & Qt::AlignHorizontal_Mask)));
        m_document->setDefaultTextOption(option);
        if (rich())
            m_document->setHtml(text());
        else
            m_document->setPlainText(text());
        m_laidText = text();
        m_laidFont = fontKey;
        m_laidFormat = textFormat();
    }
    if (!qFuzzyCompare(m_document->textWidth(), width))
        m_document->setTextWidth(width);
    return *m_document;
}

int BreakAnywhereLabel::heightForWidth(int width) const
{
    const QMargins frame = contentsMargins();
    const int inset = 2 * margin();
    const int available = std::max(1, width - frame.left() - frame.right() - inset);
    const int textHeight = int(std::ceil(document(available).size().height()));
    return std::max(textHeight, fontMetrics().height()) + frame.top() + frame.bottom() + inset;
}

QSize BreakAnywhereLabel::sizeHint() const
{
    // As wide as the text in one line, up to about 80 characters, as a QLabel's wrapped text.
    const QMargins frame = contentsMargins();
    const int extra = frame.left() + frame.right() + 2 * margin();
    QTextDocument &doc = document(-1);
    const int ideal = int(std::ceil(doc.idealWidth()));
    const int width = std::min(ideal, fontMetrics().averageCharWidth() * 80) + extra;
    return { width, heightForWidth(width) };
}

QSize BreakAnywhereLabel::minimumSizeHint() const
{
    // A few characters wide (no word keeps it wider) and one line high, as a QLabel's.
    const QMargins frame = contentsMargins();
    const int extra = frame.left() + frame.right() + 2 * margin();
    QTextDocument &doc = document(-1);
    const int ideal = int(std::ceil(doc.idealWidth()));
    const int width = std::min(ideal, fontMetrics().averageCharWidth() * 8) + extra;
    const int lines = std::max(1, int(text().count(QLatin1Char('\n'))) + 1);
    const int oneLineEach = int(std::ceil(doc.size().height())) / lines;
    return { width, std::max(oneLineEach, fontMetrics().height()) + frame.top() + frame.bottom() + 2 * margin() };
}

QRect BreakAnywhereLabel::textRect() const
{
    const QRect inner = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int height = int(std::ceil(document(inner.width()).size().height()));
    QRect box(inner.topLeft(), QSize(inner.width(), height));
    if (alignment() & Qt::AlignBottom)
        box.moveBottom(inner.bottom());
    else if (alignment() & Qt::AlignVCenter)
        box.moveTop(inner.top() + (inner.height() - height) / 2);
    return box;
}

void BreakAnywhereLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect box = textRect();
    QTextDocument &doc = document(box.width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    context.palette.setColor(QPalette::Text, palette().color(group, foregroundRole()));
    if (m_anchor >= 0 && m_position >= 0 && m_anchor != m_position) {
        QTextCursor cursor(&doc);
        cursor.setPosition(m_anchor);
        cursor.setPosition(m_position, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setBackground(palette().brush(group, QPalette::Highlight));
        format.setForeground(palette().brush(group, QPalette::HighlightedText));
        context.selections.append({ cursor, format });
    }
    // The link the keyboard is on, as a selection of it.
    const QList<Link> ranges = hasFocus() ? linkRanges() : QList<Link>();
    if (m_focusedLink >= 0 && m_focusedLink < ranges.size()) {
        QTextCursor cursor(&doc);
        cursor.setPosition(ranges.at(m_focusedLink).start);
        cursor.setPosition(ranges.at(m_focusedLink).end, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setBackground(palette().brush(group, QPalette::Highlight));
        format.setForeground(palette().brush(group, QPalette::HighlightedText));
        context.selections.append({ cursor, format });
    }
    painter.translate(box.topLeft());
    context.clip = QRectF(0, 0, box.width(), box.height());
    painter.setClipRect(context.clip);
    doc.documentLayout()->draw(&painter, context);
}

bool BreakAnywhereLabel::event(QEvent *event)
{
    // A new text, font or alignment: heights and the selection follow.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        m_document.reset();
        updateGeometry();
        break;
    default:
        break;
    }
    if (m_laidText != text()) {
        m_anchor = -1;
        m_position = -1;
        m_focusedLink = -1;
    }
    return QLabel::event(event);
}

bool BreakAnywhereLabel::selectable() const
{
    return textInteractionFlags() & Qt::TextSelectableByMouse;
}

bool BreakAnywhereLabel::rich() const
{
    return textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
}

QList<BreakAnywhereLabel::Link> BreakAnywhereLabel::linkRanges() const
{
    QList<Link> ranges;
    if (!rich())
        return ranges;
    QTextDocument &doc = document(textRect().width());
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!fragment.isValid() || !format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            // A link split into fragments by its styles (a bold word in it) is one link.
            if (!ranges.isEmpty() && ranges.last().end == start && ranges.last().href == format.anchorHref())
                ranges.last().end = end;
            else
                ranges.append({ start, end, format.anchorHref() });
        }
    }
    return ranges;
}

QStringList BreakAnywhereLabel::links() const
{
    QStringList hrefs;
    for (const Link &link : linkRanges())
        hrefs << link.href;
    return hrefs;
}

QString BreakAnywhereLabel::focusedLink() const
{
    const QList<Link> ranges = linkRanges();
    return hasFocus() && m_focusedLink >= 0 && m_focusedLink < ranges.size() ? ranges.at(m_focusedLink).href
                                                                             : QString();
}

QString BreakAnywhereLabel::linkAt(const QPoint &point) const
{
    if (!rich())
        return {};
    const QRect box = textRect();
    if (!box.contains(point))
        return {};
    return document(box.width()).documentLayout()->anchorAt(QPointF(point - box.topLeft()));
}

int BreakAnywhereLabel::cursorAt(const QPoint &point) const
{
    const QRect box = textRect();
    QTextDocument &doc = document(box.width());
    const int hit = doc.documentLayout()->hitTest(QPointF(point - box.topLeft()), Qt::FuzzyHit);
    return std::clamp(hit, 0, std::max(0, doc.characterCount() - 1));
}

QString BreakAnywhereLabel::selectedPlainText() const
{
    if (m_anchor < 0 || m_position < 0 || m_anchor == m_position)
        return {};
    QTextCursor cursor(&document(textRect().width()));
    cursor.setPosition(m_anchor);
    cursor.setPosition(m_position, QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

void BreakAnywhereLabel::mousePressEvent(QMouseEvent *event)
{
    const bool linksByMouse = textInteractionFlags() & Qt::LinksAccessibleByMouse;
    m_pressedLink = linksByMouse && event->button() == Qt::LeftButton ? linkAt(event->position().toPoint()) : QString();
    if (!selectable() || event->button() != Qt::LeftButton) {
        if (m_pressedLink.isEmpty())
            event->ignore();
        return;
    }
    m_anchor = m_position = cursorAt(event->position().toPoint());
    update();
}

void BreakAnywhereLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (textInteractionFlags() & Qt::LinksAccessibleByMouse) {
        if (linkAt(event->position().toPoint()).isEmpty())
            unsetCursor();
        else
            setCursor(Qt::PointingHandCursor);
    }
    if (!selectable() || m_anchor < 0 || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    m_position = cursorAt(event->position().toPoint());
    update();
}

void BreakAnywhereLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const QString pressed = std::exchange(m_pressedLink, QString());
    if (event->button() == Qt::LeftButton && !pressed.isEmpty() && linkAt(event->position().toPoint()) == pressed
        && selectedPlainText().isEmpty()) {
        // A click on a link, not a selection that began on one.
        Q_EMIT linkActivated(pressed);
        return;
    }
    if (!selectable() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (QClipboard *clipboard = QApplication::clipboard(); clipboard && clipboard->supportsSelection()) {
        if (const QString selected = selectedPlainText(); !selected.isEmpty())
            clipboard->setText(selected, QClipboard::Selection);
    }
}

void BreakAnywhereLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!selectable()) {
        event->ignore();
        return;
    }
    QTextCursor cursor(&document(textRect().width()));
    cursor.setPosition(cursorAt(event->position().toPoint()));
    cursor.select(QTextCursor::WordUnderCursor);
    m_anchor = cursor.anchor();
    m_position = cursor.position();
    update();
}

void BreakAnywhereLabel::contextMenuEvent(QContextMenuEvent *event)
{
    if (!selectable()) {
        event->ignore();
        return;
    }
    QMenu *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(QStringLiteral("&Copy"), this, [this] {
        if (QClipboard *clipboard = QApplication::clipboard())
            clipboard->setText(selectedPlainText());
    });
    copy->setEnabled(!selectedPlainText().isEmpty());
    menu->addAction(QStringLiteral("Select All"), this, [this] {
        m_anchor = 0;
        m_position = std::max(0, document(textRect().width()).characterCount() - 1);
        update();
    });
    menu->popup(event->globalPos());
}

void BreakAnywhereLabel::focusInEvent(QFocusEvent *event)
{
    // Tab lands on the first link, Shift+Tab on the last (QLabel's own keyboard handling works
    // on a layout of its own, not this one: it is not used).
    const QList<Link> ranges = linkRanges();
    if (textInteractionFlags() & Qt::LinksAccessibleByKeyboard) {
        if (event->reason() == Qt::TabFocusReason)
            m_focusedLink = ranges.isEmpty() ? -1 : 0;
        else if (event->reason() == Qt::BacktabFocusReason)
            m_focusedLink = int(ranges.size()) - 1;
    }
    QFrame::focusInEvent(event);
    update();
}

void BreakAnywhereLabel::focusOutEvent(QFocusEvent *event)
{
    if (event->reason() != Qt::PopupFocusReason)
        m_focusedLink = -1;
    QFrame::focusOutEvent(event);
    update();
}

bool BreakAnywhereLabel::focusNextPrevChild(bool next)
{
    if (hasFocus() && (textInteractionFlags() & Qt::LinksAccessibleByKeyboard)) {
        const int to = m_focusedLink + (next ? 1 : -1);
        if (m_focusedLink >= 0 && to >= 0 && to < linkRanges().size()) {
            m_focusedLink = to;
            update();
            return true;
        }
    }
    return QFrame::focusNextPrevChild(next);
}

void BreakAnywhereLabel::keyPressEvent(QKeyEvent *event)
{
    const QString link = focusedLink();
    const bool activates
        = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (!link.isEmpty() && activates && (textInteractionFlags() & Qt::LinksAccessibleByKeyboard)) {
        Q_EMIT linkActivated(link);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy) && !selectedPlainText().isEmpty()) {
        if (QClipboard *clipboard = QApplication::clipboard())
            clipboard->setText(selectedPlainText());
        event->accept();
        return;
    }
    event->ignore();
}

} // namespace vantrel
