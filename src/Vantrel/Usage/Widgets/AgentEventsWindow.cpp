#include "Vantrel/Usage/Widgets/AgentEventsWindow.h"

#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Usage/AgentEventListModel.h"

#include <QAction>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStringTokenizer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr int cardPadding = 8;
constexpr int cardSpacing = 8;
constexpr int headerSpacing = 6;

QFont scaledFont(QFont font, double factor, bool bold = false)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

QFont monospaced(const QFont &base, double factor)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF() * factor);
    return font;
}

// The secondary text, readable on the window's surfaces and on the card it is drawn on.
QColor secondary(const QPalette &palette, const QColor &card)
{
    return ReadableColors::onBackground(ReadableColors::faded(palette, 0.6), card);
}

// The contrast a card's text keeps to spare for its small, antialiased type (the enhanced level).
constexpr double spareRatio = 7.0;

// A card is the window shaded with a trace of the text colour, which takes from the text's
// contrast. Where the window leaves the text none to spare (black on a mid-grey window reads at
// 5.3:1, and the small type's antialiased strokes at under 4.5:1), the card is lifted away from
// the text instead, as far as the text reads on it at the enhanced level.
QColor cardColor(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::Text);
    QColor shade = palette.color(QPalette::WindowText);
    shade.setAlphaF(0.04);
    if (ReadableColors::contrast(text, window) >= spareRatio
        && ReadableColors::contrast(palette.color(QPalette::WindowText), window) >= spareRatio)
        return ReadableColors::over(shade, window);
    return ReadableColors::fillUnder(window, text, spareRatio);
}

// One card per row: header line (badge, run id, time) and the data block.
class EventCardDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A card's height depends only on its text and the font: measured once per card.
        const quint64 serial = index.data(AgentEventListModel::SerialRole).toULongLong();
        if (option.font != m_font) {
            m_font = option.font;
            m_heights.clear();
        }
        int height = m_heights.value(serial, -1);
        if (height < 0) {
            height = cardPadding + headerHeight(option.font) + cardPadding + cardSpacing;
            const QString json = index.data(AgentEventListModel::DataJsonRole).toString();
            if (!json.isEmpty())
                height += 2 + dataLineCount(json) * dataLineHeight(option.font) + 2;
            if (m_heights.size() > 4 * AgentEventStore::maxEvents)
                m_heights.clear();
            m_heights.insert(serial, height);
        }
        return { option.rect.width() > 0 ? option.rect.width() : 520, height };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette &palette = option.palette;
        const QRect card = option.rect.adjusted(0, 0, -1, -cardSpacing);

        const QColor fill = cardColor(palette);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(card), 8, 8);
        painter->fillPath(outline, fill);
        if (option.state & QStyle::State_Selected) {
            QColor highlight = palette.color(QPalette::Highlight);
            highlight.setAlphaF(0.22);
            painter->fillPath(outline, highlight);
        }
        if (option.state & QStyle::State_HasFocus) {
            QColor focus = palette.color(QPalette::Highlight);
            painter->setPen(QPen(focus, 1.5));
            painter->drawPath(outline);
        }

        const QRect inner = card.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
        const int header = headerHeight(option.font);

        // The badge.
        const QFont badgeFont = scaledFont(option.font, 0.75, true);
        const QFontMetrics badgeMetrics(badgeFont);
        const QString badgeText = index.data(AgentEventListModel::BadgeTextRole).toString();
        const QRect badge(inner.left(), inner.top() + (header - (badgeMetrics.height() + 4)) / 2,
            badgeMetrics.horizontalAdvance(badgeText) + 12, badgeMetrics.height() + 4);
        QPainterPath badgePath;
        badgePath.addRoundedRect(QRectF(badge), 5, 5);
        // The stream's colour, deepened as far as white text on it needs to read at 4.5:1.
        painter->fillPath(badgePath,
            ReadableColors::fillUnder(index.data(AgentEventListModel::BadgeColorRole).value<QColor>(), Qt::white));
        painter->setFont(badgeFont);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, badgeText);

        // The time at the trailing edge, the run id between.
        const QFont timeFont = scaledFont(option.font, 0.75);
        const QString time = index.data(AgentEventListModel::TimeTextRole).toString();
        const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(time);
        const QRect timeRect(inner.right() - timeWidth, inner.top(), timeWidth + 1, header);
        painter->setFont(timeFont);
        painter->setPen(secondary(palette, fill));
        painter->drawText(timeRect, Qt::AlignRight | Qt::AlignVCenter, time);

        const QFont runFont = monospaced(option.font, 0.85);
        const QRect runRect(badge.right() + headerSpacing, inner.top(),
            std::max(0, timeRect.left() - headerSpacing - badge.right() - headerSpacing), header);
        painter->setFont(runFont);
        const QString run = index.data(AgentEventListModel::RunTextRole).toString();
        painter->drawText(runRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(runFont).elidedText(run, Qt::ElideMiddle, runRect.width()));

        // The data block, one line after another at the height the card was measured with.
        // Only the lines inside the view are drawn: a card can be taller than the window.
        const QString json = index.data(AgentEventListModel::DataJsonRole).toString();
        if (!json.isEmpty()) {
            const QRect data = inner.adjusted(0, header + 2, 0, 0);
            const QRect visible = option.widget ? option.widget->rect().intersected(data) : data;
            painter->setFont(runFont);
            // The field's text on the card, as far from it as reading at 4.5:1 needs.
            painter->setPen(ReadableColors::onBackground(palette.color(QPalette::Text), fill));
            painter->setClipRect(data);
            const int lineHeight = dataLineHeight(option.font);
            const int ascent = QFontMetrics(runFont).ascent();
            int top = data.top();
            for (const auto line : QStringTokenizer(json, u'\n')) {
                if (top > visible.bottom())
                    break;
                if (top + lineHeight >= visible.top())
                    painter->drawText(QPointF(data.left(), top + ascent), line.toString());
                top += lineHeight;
            }
        }
        painter->restore();
    }

private:
    mutable QFont m_font;
    mutable QHash<quint64, int> m_heights;

    static int dataLineCount(const QString &json) { return int(json.count(QLatin1Char('\n'))) + 1; }
    static int dataLineHeight(const QFont &font) { return QFontMetrics(monospaced(font, 0.85)).lineSpacing(); }

    static int headerHeight(const QFont &font)
    {
        return std::max(
            QFontMetrics(scaledFont(font, 0.75, true)).height() + 4, QFontMetrics(monospaced(font, 0.85)).height());
    }
};

} // namespace

AgentEventsWindow::AgentEventsWindow(AgentEventStore *store, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Agent Events"));
    setMinimumSize(520, 360);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 4);
    auto *title = new QLabel(QStringLiteral("Agent Events"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    m_clear = new QPushButton(QStringLiteral("Clear"), this);
    m_clear->setToolTip(QStringLiteral("Remove all events from this list"));
    header->addWidget(m_clear);
    layout->addLayout(header);

    m_model = new AgentEventListModel(store, QTimeZone::systemTimeZone(), this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new EventCardDelegate(m_list));
    // A flood of events relays the list once per frame, not once per event.
    m_model->setBatchInterval(std::chrono::milliseconds(16));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_list->setLayoutMode(QListView::Batched);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAccessibleName(QStringLiteral("Agent events"));
    layout->addWidget(m_list, 1);

    connect(m_clear, &QPushButton::clicked, this, [store = QPointer<AgentEventStore>(store)] {
        if (store)
            store->clear();
    });

    auto *copy = new QAction(QStringLiteral("Copy Data"), m_list);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &AgentEventsWindow::copySelection);
    m_list->addAction(copy);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
}

QString AgentEventsWindow::selectedData() const
{
    const QModelIndex index = m_list->currentIndex();
    if (!index.isValid())
        return {};
    return index.data(AgentEventListModel::DataJsonRole).toString();
}

void AgentEventsWindow::copySelection()
{
    const QString text = selectedData();
    if (text.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace vantrel
