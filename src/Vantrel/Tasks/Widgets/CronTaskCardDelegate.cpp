#include "Vantrel/Tasks/Widgets/CronTaskCardDelegate.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/ColorAlpha.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/StatusPill.h"
#include "Vantrel/Tasks/Widgets/CronTaskColors.h"
#include "Vantrel/Tasks/Widgets/TasksGlyphs.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QToolTip>

namespace vantrel {

namespace {

// The card's measures: 12 around and between its parts, a badge of 32, a delete button of 19
// (the size the style gave the bin's tool button, its 12-point glyph 3 in), 4 between the lines
// of the middle column, 12 between the time and the channel, 6 between the pill and the retry
// hint.
constexpr int pad = 12;
constexpr int badgeSize = 32;
constexpr int removeSize = 19;
constexpr int removeInset = 3;
constexpr int lineSpacing = 4;
constexpr int infoSpacing = 12;
constexpr int metaSpacing = 6;
constexpr int infoGlyph = 11;
constexpr int iconTextSpacing = 4;
// How a label lays its text out: measured from the top, drawn centred in the height it got.
constexpr int measureFlags = Qt::AlignLeft | Qt::TextExpandTabs;
constexpr int lineFlags = measureFlags | Qt::AlignVCenter;
constexpr int titleFlags = lineFlags | Qt::TextWordWrap;

QFont cardScaled(QFont font, double factor, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

struct Fonts
{
    explicit Fonts(const QFont &base)
        : title(cardScaled(base, 0.95, QFont::DemiBold))
        , caption(cardScaled(base, 0.85))
        , retry(cardScaled(base, 0.8))
        , base(base)
    {
    }
    QFont title;
    QFont caption;
    QFont retry;
    QFont base;
};

// A one-line label's size for its text.
QSize textSize(const QFontMetrics &metrics, const QString &text)
{
    return metrics.boundingRect(QRect(0, 0, 2000, 2000), measureFlags, text).size();
}

int titleHeight(const QString &title, int width, const QFont &font)
{
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, qMax(1, width), 2000), measureFlags | Qt::TextWordWrap, title)
        .height();
}

// The line of time and channel: as tall as its tallest label (or glyph).
int infoHeight(const CronTaskRow &row, const QFontMetrics &caption)
{
    int height = infoGlyph;
    if (row.time)
        height = qMax(height, textSize(caption, row.time->text).height());
    if (row.delivery)
        height = qMax(height, textSize(caption, *row.delivery).height());
    return height;
}

int columnWidth(int cardWidth)
{
    return cardWidth - pad - badgeSize - pad - pad - removeSize - pad;
}

struct CardLayout
{
    QRect card;
    QRect badge;
    QRect title;
    QRect timeIcon, timeText;
    QRect deliveryIcon, deliveryText;
    QRect pill;
    QRect retry;
    QRect remove;
};

// Where everything of a card goes: a row of the badge, a column (title; time and channel; pill
// and hint) and the bin, all aligned to the top.
CardLayout layoutCard(const CronTaskRow &row, const QRect &card, const Fonts &fonts, int titleH)
{
    CardLayout out;
    out.card = card;
    const int top = card.top() + pad;
    const int x = card.left() + pad + badgeSize + pad;
    const int width = columnWidth(card.width());
    out.badge = QRect(card.left() + pad, top, badgeSize, badgeSize);
    out.remove = QRect(card.right() - pad - removeSize + 1, top, removeSize, removeSize);
    out.title = QRect(x, top, width, titleH);
    int y = out.title.bottom() + 1 + lineSpacing;
    if (row.time || row.delivery) {
        const QFontMetrics caption(fonts.caption);
        const int height = infoHeight(row, caption);
        int left = x;
        if (row.time) {
            out.timeIcon = QRect(left, y, infoGlyph, height);
            out.timeText
                = QRect(left + infoGlyph + iconTextSpacing, y, textSize(caption, row.time->text).width(), height);
            left = out.timeText.right() + 1 + infoSpacing;
        }
        if (row.delivery) {
            out.deliveryIcon = QRect(left, y, infoGlyph, height);
            out.deliveryText
                = QRect(left + infoGlyph + iconTextSpacing, y, textSize(caption, *row.delivery).width(), height);
        }
        y += height + lineSpacing;
    }
    out.pill = QRect(QPoint(x, y), StatusPill::sizeFor(row.statusWord, fonts.base));
    if (row.retryHint) {
        const QSize retry = textSize(QFontMetrics(fonts.retry), QStringLiteral("Click to retry"));
        out.retry
            = QRect(out.pill.right() + 1 + metaSpacing, y, retry.width(), qMax(out.pill.height(), retry.height()));
    }
    return out;
}

int heightOf(const CronTaskRow &row, const Fonts &fonts, int titleH)
{
    int column = titleH + lineSpacing;
    if (row.time || row.delivery)
        column += infoHeight(row, QFontMetrics(fonts.caption)) + lineSpacing;
    int meta = StatusPill::sizeFor(row.statusWord, fonts.base).height();
    if (row.retryHint)
        meta = qMax(meta, textSize(QFontMetrics(fonts.retry), QStringLiteral("Click to retry")).height());
    column += meta;
    return pad + qMax(qMax(badgeSize, removeSize), column) + pad;
}

QString colorKey(const QColor &color)
{
    return QString::number(color.rgba(), 16);
}

// The tinted glyphs, kept: a card is painted many times and its glyphs are few.
QPixmap glyph(const QString &name, int size, const QColor &color, qreal dpr)
{
    const QString key
        = QStringLiteral("vantrel.tasks.glyph:%1:%2:%3:%4").arg(name).arg(size).arg(colorKey(color)).arg(dpr);
    QPixmap out;
    if (!QPixmapCache::find(key, &out)) {
        out = TasksGlyphs::pixmap(name, size, color, dpr);
        QPixmapCache::insert(key, out);
    }
    return out;
}

QPixmap badge(const QString &symbol, const QColor &tint, qreal dpr)
{
    const QString key = QStringLiteral("vantrel.tasks.badge:%1:%2:%3").arg(symbol, colorKey(tint)).arg(dpr);
    QPixmap out;
    if (QPixmapCache::find(key, &out))
        return out;
    out = QPixmap(QSize(badgeSize, badgeSize) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint;
    fill.setAlphaF(0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, badgeSize, badgeSize));
    painter.drawPixmap(QPointF(8.5, 8.5), TasksGlyphs::pixmap(symbol, 15, tint, dpr));
    painter.end();
    QPixmapCache::insert(key, out);
    return out;
}

QPixmap binPixmap(const QColor &color, qreal dpr)
{
    const QString key = QStringLiteral("vantrel.tasks.bin:%1:%2").arg(colorKey(color)).arg(dpr);
    QPixmap out;
    if (!QPixmapCache::find(key, &out)) {
        // Made as the delete button's icon was: drawn at twice the size and scaled.
        out = TasksGlyphs::icon(QStringLiteral("trash"), 12, color).pixmap(QSize(12, 12), dpr);
        QPixmapCache::insert(key, out);
    }
    return out;
}

// A pixmap as a label draws it: centred vertically, at the left, in `box`.
void drawPixmapIn(QPainter *painter, const QRect &box, const QPixmap &pixmap)
{
    const QSize size = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
    const QRect at = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter, size, box);
    painter->drawPixmap(at, pixmap);
}

QRect cardRect(const QRect &rowRect, bool last)
{
    return rowRect.adjusted(0, 0, 0, -(last ? CronTaskCardDelegate::bottomMargin : CronTaskCardDelegate::spacing));
}

} // namespace

CronTaskCardDelegate::CronTaskCardDelegate(const CronTaskListModel &rows, QListView *view)
    : QStyledItemDelegate(view)
    , m_rows(rows)
    , m_view(view)
{
}

int CronTaskCardDelegate::cardHeight(const CronTaskRow &row, int width, const QFont &font)
{
    const Fonts fonts(font);
    return heightOf(row, fonts, titleHeight(row.title, columnWidth(width), fonts.title));
}

QRect CronTaskCardDelegate::partRect(const CronTaskRow &row, const QRect &rect, const QFont &font, Part part)
{
    const Fonts fonts(font);
    const QRect card(rect.topLeft(), QSize(rect.width(), cardHeight(row, rect.width(), font)));
    const CardLayout layout
        = layoutCard(row, card, fonts, titleHeight(row.title, columnWidth(rect.width()), fonts.title));
    switch (part) {
    case Part::remove:
        return layout.remove;
    case Part::retry:
        return layout.retry;
    case Part::card:
        break;
    }
    return card;
}

CronTaskCardDelegate::Part CronTaskCardDelegate::partAt(
    const CronTaskRow &row, const QRect &rect, const QFont &font, const QPoint &pos)
{
    if (partRect(row, rect, font, Part::remove).contains(pos))
        return Part::remove;
    if (partRect(row, rect, font, Part::retry).contains(pos))
        return Part::retry;
    return Part::card;
}

QSize CronTaskCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.rows().size())
        return {};
    const bool last = index.row() == m_rows.rows().size() - 1;
    // The list gives every row its whole width; a narrow hint keeps it from growing wider.
    const int width = m_view->viewport()->width();
    if (width != m_heightsWidth || option.font != m_heightsFont || m_heights.size() > 4 * m_rows.rows().size() + 64) {
        m_heights.clear();
        m_heightsWidth = width;
        m_heightsFont = option.font;
    }
    const CronTaskRow &row = m_rows.rows()[index.row()];
    const QChar separator(0x1f);
    const QString key = row.title + separator + (row.time ? row.time->text : QString()) + separator
        + row.delivery.value_or(QString()) + separator + row.statusWord
        + (row.retryHint ? QStringLiteral("!") : QString());
    int height = m_heights.value(key, -1);
    if (height < 0) {
        height = cardHeight(row, width, option.font);
        m_heights.insert(key, height);
    }
    return QSize(1, height + (last ? bottomMargin : spacing));
}

void CronTaskCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.rows().size())
        return;
    const CronTaskRow &row = m_rows.rows()[index.row()];
    const bool last = index.row() == m_rows.rows().size() - 1;
    const Fonts fonts(option.font);
    const QRect card = cardRect(option.rect, last);
    const CardLayout layout
        = layoutCard(row, card, fonts, titleHeight(row.title, columnWidth(card.width()), fonts.title));
    const qreal dpr = painter->device()->devicePixelRatioF();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const bool focused = option.state.testFlag(QStyle::State_HasFocus) && m_view->hasFocus();
    const QColor tint = CronTaskColors::tint(row.tint);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor fill = VantrelTheme::textSecondary();
    fill.setAlphaF(hovered ? 0.09f : 0.06f);
    painter->fillPath(path, fill);
    QColor line = focused ? VantrelTheme::accent() : VantrelTheme::textSecondary();
    if (!focused)
        line.setAlphaF(0.10f);
    painter->setPen(QPen(line, 1));
    painter->drawPath(path);
    painter->setRenderHint(QPainter::Antialiasing, false);

    drawPixmapIn(painter, layout.badge, badge(row.statusSymbol, tint, dpr));

    painter->setFont(fonts.title);
    painter->setPen(VantrelTheme::textPrimary());
    painter->drawText(layout.title, titleFlags, row.title);

    painter->setFont(fonts.caption);
    if (row.time) {
        drawPixmapIn(painter, layout.timeIcon, glyph(row.time->symbol, infoGlyph, VantrelTheme::textSecondary(), dpr));
        painter->setPen(VantrelTheme::textSecondary());
        painter->drawText(layout.timeText, lineFlags, row.time->text);
    }
    if (row.delivery) {
        drawPixmapIn(painter, layout.deliveryIcon,
            glyph(QStringLiteral("paperplane"), infoGlyph, CronTaskColors::delivery(), dpr));
        painter->setPen(CronTaskColors::delivery());
        painter->drawText(layout.deliveryText, lineFlags, *row.delivery);
    }

    StatusPill::paintPill(painter, layout.pill, row.statusWord, tint, fonts.base);
    if (row.retryHint) {
        painter->setFont(fonts.retry);
        painter->setPen(CronTaskColors::orange());
        painter->drawText(layout.retry, lineFlags, QStringLiteral("Click to retry"));
    }

    // The bin, at half opacity, deepened where that falls under 3:1 on the card (over the
    // list's field or window colour).
    const QColor onField = ReadableColors::over(fill, option.palette.color(QPalette::Base));
    const QColor onWindow = ReadableColors::over(fill, option.palette.color(QPalette::Window));
    const QColor bin = ReadableColors::onBackgrounds(
        withAlphaScaled(VantrelTheme::textSecondary(), 0.5), { onField, onWindow }, ReadableColors::largeTextRatio);
    painter->drawPixmap(
        QRect(layout.remove.topLeft() + QPoint(removeInset, removeInset), QSize(12, 12)), binPixmap(bin, dpr));
    painter->restore();
}

bool CronTaskCardDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= m_rows.rows().size())
        return false;
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const CronTaskRow &row = m_rows.rows()[index.row()];
    const QRect card = cardRect(option.rect, index.row() == m_rows.rows().size() - 1);
    const QPoint pos = mouse->position().toPoint();
    const Part part = card.contains(pos) ? partAt(row, card, option.font, pos) : Part::card;
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressedRow = mouse->button() == Qt::LeftButton ? index.row() : -1;
        m_pressedPart = part;
        return false;
    }
    const bool same = m_pressedRow == index.row() && m_pressedPart == part;
    m_pressedRow = -1;
    if (mouse->button() != Qt::LeftButton || !same || !card.contains(pos) || part == Part::card)
        return false;
    Q_EMIT activated(index.row(), part);
    return true;
}

bool CronTaskCardDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid() && index.row() < m_rows.rows().size()) {
        const CronTaskRow &row = m_rows.rows()[index.row()];
        const QRect bin = partRect(row, option.rect, option.font, Part::remove);
        if (bin.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Delete task"), view, bin);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void CronTaskCardDelegate::invalidate(const QModelIndex &index)
{
    Q_EMIT sizeHintChanged(index);
}

} // namespace vantrel
