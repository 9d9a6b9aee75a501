#include "Vantrel/MainWindow/Widgets/HistoryRowDelegate.h"

#include "Vantrel/MainWindow/HistorySessionList.h"
#include "Vantrel/MainWindow/HistorySessionRow.h"
#include "Vantrel/MainWindow/VantrelHistoryTitles.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/HistoryGlyphs.h"
#include "Vantrel/Support/ColorAlpha.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/TextScale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vantrel {

namespace {

constexpr int padX = 12;
constexpr int padY = 10;
constexpr int iconSize = 36;
constexpr int buttonSize = 24;

QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(TextScale::pixels(pixels));
    font.setWeight(weight);
    return font;
}

void fillRounded(QPainter *painter, const QRectF &rect, qreal radius, const QColor &color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter->fillPath(path, color);
}

void drawGlyph(QPainter *painter, const QString &name, int size, const QColor &color, const QRectF &box)
{
    const QPixmap glyph = HistoryGlyphs::pixmap(name, size, color, painter->device()->devicePixelRatioF());
    const QPointF topLeft(box.center().x() - size / 2.0, box.center().y() - size / 2.0);
    painter->drawPixmap(QRectF(topLeft, QSizeF(size, size)), glyph, glyph.rect());
}

} // namespace

// ---- rows ----

void HistoryRowsModel::setEntries(QList<chat::VantrelChatSessionEntry> sessions,
    QList<chat::VantrelChatSessionEntry> cloudOnly, const QList<qsizetype> &positions,
    const std::function<bool(const QString &)> &isPinned)
{
    beginResetModel();
    m_rows.clear();
    m_sessions = std::move(sessions);
    m_cloudOnly = std::move(cloudOnly);
    const qsizetype local = m_sessions.size();
    m_rows.reserve(positions.size());
    for (const qsizetype position : positions) {
        if (position < 0 || position >= local + m_cloudOnly.size())
            continue;
        HistoryRow row;
        row.source = position < local ? &m_sessions.at(position) : &m_cloudOnly.at(position - local);
        row.cloud = row.source->key.startsWith(HistorySessionList::cloudPrefix);
        row.pinned = isPinned(row.source->key);
        m_rows.append(std::move(row));
    }
    endResetModel();
}

const HistoryRow &HistoryRowsModel::row(int index) const
{
    HistoryRow &row = m_rows[index]; // clazy:exclude=detaching-member (it writes the naming)
    if (!row.named) {
        const Naming &naming = namingFor(row.entry(), row.cloud);
        row.title = naming.title;
        row.preview = naming.preview;
        row.named = true;
    }
    return row;
}

const HistoryRowsModel::Naming &HistoryRowsModel::namingFor(
    const chat::VantrelChatSessionEntry &entry, bool cloud) const
{
    auto found = m_naming.find(entry.key); // clazy:exclude=detaching-member (it may write)
    if (found != m_naming.end() && found->derivedTitle == entry.derivedTitle && found->displayName == entry.displayName
        && found->subject == entry.subject && found->model == entry.model)
        return *found;
    Naming naming { entry.derivedTitle, entry.displayName, entry.subject, entry.model,
        VantrelHistoryTitles::friendlyName(entry), HistorySessionRow::previewText(entry, cloud) };
    return *m_naming.insert(entry.key, std::move(naming));
}

int HistoryRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant HistoryRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const HistoryRow &row = this->row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::ToolTipRole:
        return {};
    case Qt::AccessibleDescriptionRole: {
        // What the row shows beside its title: the preview and how long ago.
        QStringList shown { row.preview };
        if (row.entry().updatedAt)
            shown << VantrelHistoryTitles::relativeTime(*row.entry().updatedAt);
        shown.removeAll(QString());
        return shown.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

// ---- delegate ----

HistoryRowDelegate::HistoryRowDelegate(const HistoryRowsModel &rows, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_rows(rows)
{
}

QRect HistoryRowDelegate::deleteButtonRect(const QRect &rect)
{
    return QRect(rect.right() - padX - buttonSize + 1, rect.bottom() - 8 - buttonSize + 1, buttonSize, buttonSize);
}

QRect HistoryRowDelegate::pinButtonRect(const QRect &rect)
{
    return deleteButtonRect(rect).translated(-(buttonSize + 1), 0);
}

HistoryRowDelegate::Part HistoryRowDelegate::partAt(const QRect &rect, const QPoint &pos)
{
    if (pinButtonRect(rect).contains(pos))
        return Part::pin;
    if (deleteButtonRect(rect).contains(pos))
        return Part::remove;
    return Part::row;
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Taller than made where a larger desktop font grows the title and the preview.
    const int texts = QFontMetrics(sized(option.font, 13, QFont::DemiBold)).height()
        + QFontMetrics(sized(option.font, 12)).height() + 3;
    return QSize(option.rect.width() > 0 ? option.rect.width() : 400, std::max(rowHeight, 2 * padY + 1 + texts));
}

void HistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.rows().size())
        return;
    const HistoryRow &row = m_rows.row(index.row());
    const QRect rect = option.rect;
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (hovered)
        fillRounded(painter, rect, 10, withAlphaScaled(Qt::white, 0.06));

    // Origin icon.
    const QRectF icon(rect.left() + padX, rect.top() + padY, iconSize, iconSize);
    fillRounded(painter, icon, 8,
        row.cloud ? withAlphaScaled(QColor(0x0a, 0x84, 0xff), 0.12) : withAlphaScaled(Qt::white, 0.06));
    drawGlyph(painter, row.cloud ? QStringLiteral("cloud.fill") : QStringLiteral("bubble.left.fill"), 14,
        row.cloud ? VantrelTheme::accent() : VantrelTheme::textMuted(), icon);

    // Trailing column: the time, and the buttons while hovered.
    const QFont timeFont = sized(option.font, 10);
    const QString time = row.entry().updatedAt ? VantrelHistoryTitles::relativeTime(*row.entry().updatedAt) : QString();
    const int timeWidth = time.isEmpty() ? 0 : QFontMetrics(timeFont).horizontalAdvance(time);
    const int trailingWidth = qMax(timeWidth, hovered ? 2 * buttonSize + 1 : 0);
    const int right = rect.right() - padX;
    if (!time.isEmpty()) {
        painter->setFont(timeFont);
        // The muted ink at 70 %, deepened where that falls under 4.5:1 on the window or on the
        // hovered row's fill.
        const QColor window = option.palette.color(QPalette::Window);
        painter->setPen(ReadableColors::onBackgrounds(withAlphaScaled(VantrelTheme::textMuted(), 0.7),
            { window, ReadableColors::over(withAlphaScaled(Qt::white, 0.06), window) }));
        painter->drawText(QRect(right - timeWidth + 1, rect.top() + padY, timeWidth, QFontMetrics(timeFont).height()),
            Qt::AlignRight | Qt::AlignTop, time);
    }
    if (hovered) {
        const QRect pin = pinButtonRect(rect);
        const QRect remove = deleteButtonRect(rect);
        fillRounded(painter, pin, 6, withAlphaScaled(Qt::white, 0.08));
        fillRounded(painter, remove, 6, withAlphaScaled(Qt::white, 0.08));
        drawGlyph(painter, row.pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"), 12,
            VantrelTheme::textMuted(), pin);
        // The danger red, deepened where it falls under 3:1 on the button over the hovered row.
        const QColor window = option.palette.color(QPalette::Window);
        const QColor button = ReadableColors::over(
            withAlphaScaled(Qt::white, 0.08), ReadableColors::over(withAlphaScaled(Qt::white, 0.06), window));
        drawGlyph(painter, QStringLiteral("trash"), 12,
            ReadableColors::onBackground(VantrelTheme::danger(), button, ReadableColors::largeTextRatio), remove);
    }

    // Text column.
    const int textLeft = int(icon.right()) + 10;
    const int textRight = right - (trailingWidth > 0 ? trailingWidth + 4 : 0);
    const QFont titleFont = sized(option.font, 13, QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    int x = textLeft;
    const int titleTop = rect.top() + padY + 1;
    if (row.pinned) {
        // A little larger than the row's other marks: at 8 px the rotated pin reads as a tick.
        const QRectF mark(x, titleTop + (titleMetrics.height() - 12) / 2.0, 12, 12);
        painter->save();
        painter->translate(mark.center());
        painter->rotate(-45);
        painter->translate(-mark.center());
        drawGlyph(painter, QStringLiteral("pin.fill"), 11, VantrelTheme::accent(), mark);
        painter->restore();
        x += 12 + 4;
    }
    painter->setFont(titleFont);
    painter->setPen(VantrelTheme::textPrimary());
    const int titleWidth = qMax(0, textRight - x);
    painter->drawText(QRect(x, titleTop, titleWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(row.title, Qt::ElideRight, titleWidth));
    const QFont previewFont = sized(option.font, 12);
    const QFontMetrics previewMetrics(previewFont);
    const int previewWidth = qMax(0, textRight - textLeft);
    painter->setFont(previewFont);
    painter->setPen(VantrelTheme::textMuted());
    painter->drawText(QRect(textLeft, titleTop + titleMetrics.height() + 3, previewWidth, previewMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, previewMetrics.elidedText(row.preview, Qt::ElideRight, previewWidth));
    painter->restore();
}

bool HistoryRowDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!index.isValid())
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            m_pressedRow = index.row();
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool same = m_pressedRow == index.row();
        m_pressedRow = -1;
        if (mouse->button() != Qt::LeftButton || !same || !option.rect.contains(mouse->position().toPoint()))
            return false;
        Q_EMIT activated(index.row(), partAt(option.rect, mouse->position().toPoint()));
        return true;
    }
    return false;
}

} // namespace vantrel
