#include "Vantrel/Chat/Widgets/ChatMessageList.h"

#include "Vantrel/Chat/ChatAutoScroll.h"
#include "Vantrel/Chat/ChatScrollSpring.h"
#include "Vantrel/Chat/Widgets/ChatMessageRow.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <optional>

namespace vantrel {

namespace {

// The scroll area's content. Rows and bubbles are placed by the list; a child whose size hint
// changed (a tool output expanded, the streaming reply grew) asks the list to lay out again.
class ListContent : public QWidget
{
public:
    explicit ListContent(std::function<void()> onLayoutRequest)
        : m_onLayoutRequest(std::move(onLayoutRequest))
    {
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            m_onLayoutRequest();
            return true;
        }
        return QWidget::event(event);
    }

private:
    std::function<void()> m_onLayoutRequest;
};

constexpr int listMarginX = 6;
constexpr int listTop = 12;
constexpr int listSpacing = 6;
// Rows this far above and below the viewport exist as widgets: a turn of the wheel finds its
// rows built, and a jump builds few that are never seen.
constexpr int windowMargin = 64;
// Row widgets kept (hidden) outside that window before the farthest go.
constexpr int keptRows = 24;

// A run bubble's height at the width it gets.
int bubbleHeight(QWidget *widget, int width)
{
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    if (height < 0)
        height = widget->sizeHint().height();
    return qBound(widget->minimumHeight(), height, widget->maximumHeight());
}

} // namespace

ChatMessageList::ChatMessageList(
    const ChatRowOptions &rowOptions, int rowBatch, const ChatAutoScroll &autoScroll, QWidget *parent)
    : QScrollArea(parent)
    , m_rowOptions(rowOptions)
    , m_rowBatch(rowBatch)
    , m_autoScroll(autoScroll)
{
    setFrameShape(QFrame::NoFrame);
    // The list sizes the content itself and places only the rows near the viewport.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_content = new ListContent([this] { relayout(); });
    m_content->setAutoFillBackground(false);
    m_bottomAnchor = new QWidget(m_content);
    m_bottomAnchor->setFixedHeight(32);
    setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget turns it on; the chat background shows

    m_scrollAnimation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(ChatScrollSpring::durationMs);
    m_scrollAnimation->setEasingCurve(ChatScrollSpring::curve());
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatMessageList::onScrollValueChanged);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ChatMessageList::onScrollRangeChanged);
}

ChatMessageList::~ChatMessageList() = default;

void ChatMessageList::setTrailingWidgets(const QList<QWidget *> &widgets)
{
    m_trailing = widgets;
    ++m_version;
}

QList<ChatMessageRow *> ChatMessageList::rows() const
{
    QList<ChatMessageRow *> ordered;
    for (int i = m_firstBuilt; i < m_visible.size(); ++i) {
        if (ChatMessageRow *row = m_rows.value(m_visible.at(i).id))
            ordered.append(row);
    }
    return ordered;
}

void ChatMessageList::setMessages(const QList<chat::VantrelChatMessage> &visible)
{
    // Keep the rows built so far (by the id of the first built one); build a batch for a new list.
    int first = qMax(0, int(visible.size()) - m_rowBatch);
    QHash<QUuid, int> previous;
    if (m_firstBuilt < m_visible.size()) {
        const QUuid firstId = m_visible.at(m_firstBuilt).id;
        for (int i = 0; i < visible.size(); ++i) {
            if (visible[i].id == firstId) {
                first = qMin(first, i);
                break;
            }
        }
        previous.reserve(m_visible.size() - m_firstBuilt);
        for (int i = m_firstBuilt; i < m_visible.size(); ++i)
            previous.insert(m_visible.at(i).id, i);
    }

    // Rows whose message changed are measured again; rows that left the list go.
    QSet<QUuid> kept;
    kept.reserve(visible.size() - first);
    for (int i = first; i < visible.size(); ++i) {
        const auto &message = visible[i];
        kept.insert(message.id);
        const auto before = previous.constFind(message.id);
        if (before != previous.constEnd()) {
            const auto &old = m_visible.at(*before);
            if (old.role != message.role || old.content != message.content || old.toolName != message.toolName)
                m_heights.remove(message.id);
        }
        if (ChatMessageRow *row = m_rows.value(message.id))
            row->setMessage(message);
    }
    m_rows.removeIf([this, &kept](QHash<QUuid, ChatMessageRow *>::iterator it) {
        if (kept.contains(it.key()))
            return false;
        m_changedRows.remove(it.key());
        delete it.value();
        return true;
    });
    m_heights.removeIf([&kept](QHash<QUuid, RowHeight>::iterator it) { return !kept.contains(it.key()); });
    m_visible = visible;
    m_firstBuilt = first;
    ++m_version;
    m_indexOf.clear();
    m_indexOf.reserve(m_visible.size());
    for (int i = 0; i < m_visible.size(); ++i)
        m_indexOf.insert(m_visible.at(i).id, i);
    // The heights by position, so that laying out the list looks nothing up.
    m_heightAt.assign(m_visible.size(), RowHeight());
    for (int i = first; i < m_visible.size(); ++i) {
        if (const auto cached = m_heights.constFind(m_visible.at(i).id); cached != m_heights.constEnd())
            m_heightAt[i] = *cached;
    }
    relayout();
}

ChatMessageRow *ChatMessageList::materialise(int index)
{
    const auto &message = m_visible.at(index);
    if (ChatMessageRow *row = m_rows.value(message.id))
        return row;
    auto *row = new ChatMessageRow(message, m_rowOptions, m_content);
    // Told when something in the row changes its size (see eventFilter).
    row->installEventFilter(this);
    m_rows.insert(message.id, row);
    return row;
}

int ChatMessageList::measureRow(int index, int width)
{
    ChatMessageRow *row = materialise(index);
    int height = row->heightForWidth(width);
    if (height < 0)
        height = row->sizeHint().height();
    const QUuid id = m_visible.at(index).id;
    const auto cached = m_heights.constFind(id);
    if (cached == m_heights.constEnd()) {
        m_measuredSum += height;
        ++m_measuredCount;
    }
    const RowHeight measured { width, height };
    if (cached == m_heights.constEnd() || cached->width != width || cached->height != height)
        ++m_version;
    m_heights.insert(id, measured);
    m_heightAt[index] = measured;
    m_changedRows.remove(id);
    return height;
}

int ChatMessageList::estimatedRowHeight() const
{
    // Rows not measured yet count with the average of the measured ones until they come near.
    return m_measuredCount > 0 ? int(m_measuredSum / m_measuredCount) : 80;
}

void ChatMessageList::relayout()
{
    if (m_inRelayout) {
        m_relayoutAgain = true;
        return;
    }
    const QScopedValueRollback<bool> guard(m_inRelayout, true);
    // Showing or hiding the scroll bar changes the width: lay out again at the new one.
    for (int round = 0; round < 3; ++round) {
        m_relayoutAgain = false;
        layoutPass();
        if (!m_relayoutAgain)
            break;
    }
}

void ChatMessageList::layoutPass()
{
    QWidget *viewport = this->viewport();
    QScrollBar *bar = verticalScrollBar();
    const int width = viewport->width();
    const int viewHeight = viewport->height();
    const int inner = qMax(0, width - 2 * listMarginX);
    const int count = int(m_visible.size());

    // Away from the end, the row at the top edge stays where it is while heights change.
    std::optional<QUuid> anchorId;
    int anchorOffset = 0;
    const bool pinned = m_autoScroll.isPinnedToBottom();
    if (!pinned && !m_placed.empty()) {
        const int value = bar->value();
        const auto it = std::upper_bound(m_placed.cbegin(), m_placed.cend(), value,
            [](int v, const PlacedRow &row) { return v < row.top + row.height; });
        if (it != m_placed.cend()) {
            anchorId = it->id;
            anchorOffset = value - it->top;
        }
    }

    QList<QWidget *> bubbles;
    for (QWidget *bubble : std::as_const(m_trailing)) {
        if (!bubble->isHidden())
            bubbles.append(bubble);
    }
    QList<int> bubbleHeights;
    int bubblesHeight = 0;
    for (QWidget *bubble : std::as_const(bubbles)) {
        const int w = qMin(inner, bubble->maximumWidth());
        bubbleHeights.append(bubbleHeight(bubble, w));
        bubblesHeight += bubbleHeights.last() + listSpacing;
    }
    const int anchorHeight = m_bottomAnchor->height();

    // A layout asked for again with nothing changed since the last one (a shown row's layout
    // settling, say) would place everything where it is.
    QList<std::pair<const QWidget *, int>> trailing;
    for (int i = 0; i < bubbles.size(); ++i)
        trailing.append({ bubbles.at(i), bubbleHeights.at(i) });
    const auto inputs = [&] {
        return LayoutInputs { width, viewHeight, bar->value(), count, m_firstBuilt, pinned,
            m_scrollAnimation->state() == QAbstractAnimation::Running, QApplication::focusWidget(), trailing,
            m_version };
    };
    if (m_settled && m_changedRows.isEmpty() && *m_settled == inputs())
        return;
    m_settled.reset();

    // Built in the spare list (its room kept from the last layout), then swapped in.
    std::vector<PlacedRow> &placed = m_placing;
    int shift = 0;
    int fullHeight = viewHeight;
    int value = bar->value();
    int windowTop = 0;
    int windowBottom = 0;
    bool converged = false;
    // Rows that come into the window are measured at this width (and rows whose content changed
    // size since they were measured); a changed height lays out again.
    for (int pass = 0; pass < 4; ++pass) {
        placed.resize(size_t(count - m_firstBuilt));
        const int estimate = estimatedRowHeight();
        int y = 0;
        for (int i = m_firstBuilt; i < count; ++i) {
            const RowHeight &cached = m_heightAt[i];
            const int height = cached.width >= 0 ? cached.height : estimate;
            placed[size_t(i - m_firstBuilt)] = { m_visible.at(i).id, y, height };
            y += height + listSpacing;
        }
        const int contentHeight = listTop + y + bubblesHeight + anchorHeight;
        // Like a stretch above the rows: a short list sits at the bottom.
        shift = qMax(0, viewHeight - contentHeight);
        fullHeight = qMax(viewHeight, contentHeight);
        for (PlacedRow &row : placed)
            row.top += listTop + shift;
        const int maximum = qMax(0, fullHeight - viewHeight);
        value = bar->value();
        if (anchorId) {
            const int at = m_indexOf.value(*anchorId, -1) - m_firstBuilt;
            if (at >= 0 && at < int(placed.size()))
                value = placed[size_t(at)].top + anchorOffset;
        } else if (pinned) {
            // Following the end (and before the first jump there): the rows at the end are the
            // ones to build.
            value = maximum;
        }
        value = qBound(0, value, maximum);
        windowTop = value - windowMargin;
        windowBottom = value + viewHeight + windowMargin;

        bool changed = false;
        auto first = std::upper_bound(placed.begin(), placed.end(), windowTop,
            [](int v, const PlacedRow &row) { return v < row.top + row.height; });
        for (auto it = first; it != placed.end() && it->top < windowBottom; ++it) {
            const int index = m_firstBuilt + int(it - placed.begin());
            if (m_heightAt[index].width == inner && !m_changedRows.contains(it->id))
                continue;
            const int height = measureRow(index, inner);
            if (height != it->height)
                changed = true;
        }
        converged = !changed;
        if (!changed)
            break;
    }

    if (m_content->size() != QSize(width, fullHeight))
        m_content->resize(width, fullHeight);
    if (m_scrollAnimation->state() == QAbstractAnimation::Running) {
        if (pinned)
            m_scrollAnimation->setEndValue(bar->maximum());
    } else if (value != bar->value()) {
        const QScopedValueRollback<bool> setting(m_settingScroll, true);
        bar->setValue(value);
    }

    QSet<QUuid> inWindow;
    auto first = std::upper_bound(placed.cbegin(), placed.cend(), windowTop,
        [](int v, const PlacedRow &row) { return v < row.top + row.height; });
    for (auto it = first; it != placed.cend() && it->top < windowBottom; ++it) {
        ChatMessageRow *row = materialise(m_firstBuilt + int(it - placed.cbegin()));
        const QRect geometry(listMarginX, it->top, inner, it->height);
        if (row->geometry() != geometry)
            row->setGeometry(geometry);
        if (row->isHidden())
            row->show();
        inWindow.insert(it->id);
    }
    // A row holding the focus (a selection being copied, a focused button) stays shown where
    // it belongs, out of sight, until the focus moves on.
    if (const QWidget *focus = QApplication::focusWidget(); focus && m_content->isAncestorOf(focus)) {
        for (const PlacedRow &placedRow : placed) {
            ChatMessageRow *row = m_rows.value(placedRow.id);
            if (row && !inWindow.contains(placedRow.id) && row->isAncestorOf(focus)) {
                row->setGeometry(listMarginX, placedRow.top, inner, placedRow.height);
                inWindow.insert(placedRow.id);
                break;
            }
        }
    }
    for (ChatMessageRow *row : std::as_const(m_rows)) {
        if (!row->isHidden() && !inWindow.contains(row->messageId()))
            row->hide();
    }
    int y = placed.empty() ? listTop + shift : placed.back().top + placed.back().height + listSpacing;
    for (int i = 0; i < bubbles.size(); ++i) {
        QWidget *bubble = bubbles.at(i);
        const int w = qMin(inner, bubble->maximumWidth());
        const QRect geometry(listMarginX, y, w, bubbleHeights.at(i));
        if (bubble->geometry() != geometry)
            bubble->setGeometry(geometry);
        y += bubbleHeights.at(i) + listSpacing;
    }
    m_bottomAnchor->setGeometry(listMarginX, y, inner, anchorHeight);
    std::swap(m_placed, m_placing);
    releaseRows(inWindow);
    if (converged)
        m_settled = inputs();
}

void ChatMessageList::releaseRows(const QSet<QUuid> &inWindow)
{
    if (m_rows.size() <= keptRows + inWindow.size())
        return;
    // The farthest rows outside the window go first; a row holding the focus (a selection) or
    // reading aloud stays.
    const int value = verticalScrollBar()->value();
    QList<std::pair<int, QUuid>> candidates;
    const auto topOf = [this](const QUuid &id) {
        const int at = m_indexOf.value(id, -1) - m_firstBuilt;
        return at >= 0 && at < int(m_placed.size()) ? m_placed[size_t(at)].top : 0;
    };
    const QWidget *focus = QApplication::focusWidget();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (inWindow.contains(it.key()))
            continue;
        ChatMessageRow *row = it.value();
        if (focus && row->isAncestorOf(focus))
            continue;
        if (row->isReadingAloud())
            continue;
        candidates.append({ qAbs(topOf(it.key()) - value), it.key() });
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    qsizetype excess = m_rows.size() - keptRows - inWindow.size();
    for (const auto &candidate : std::as_const(candidates)) {
        if (excess-- <= 0)
            break;
        // Out of the list at once (painting walks every child of the list), deleted once the
        // event being handled (a wheel turn over it, say) is done.
        ChatMessageRow *row = m_rows.take(candidate.second);
        m_changedRows.remove(candidate.second);
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
}

void ChatMessageList::buildAllRows()
{
    if (m_firstBuilt <= 0)
        return;
    m_firstBuilt = 0;
    relayout();
}

bool ChatMessageList::isAtBottom() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->value() >= bar->maximum() - 4;
}

void ChatMessageList::scrollToBottom(bool animated)
{
    // Layout of new content lands after this turn of the event loop; the range change that
    // follows keeps a pinned list at the end.
    QScrollBar *bar = verticalScrollBar();
    relayout();
    if (animated && isVisible()) {
        m_scrollAnimation->stop();
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(bar->maximum());
        m_scrollAnimation->start();
    } else {
        m_settingScroll = true;
        bar->setValue(bar->maximum());
        m_settingScroll = false;
    }
}

void ChatMessageList::onScrollValueChanged(int value)
{
    const bool programmatic = m_settingScroll || m_scrollAnimation->state() == QAbstractAnimation::Running;
    if (!programmatic)
        Q_EMIT userScrolled(isAtBottom());
    // Near the top, the next rows of the history are built above, keeping the visible ones in place.
    if (value < 200 && m_firstBuilt > 0 && !m_buildingAbove && !programmatic) {
        const QScopedValueRollback<bool> building(m_buildingAbove, true);
        m_firstBuilt = qMax(0, m_firstBuilt - m_rowBatch);
    }
    // The rows that came near the viewport are built and placed.
    if (!m_inRelayout)
        relayout();
}

void ChatMessageList::onScrollRangeChanged(int, int maximum)
{
    if (m_buildingAbove || !m_autoScroll.hasPerformedInitialScroll() || !m_autoScroll.isPinnedToBottom())
        return;
    if (m_scrollAnimation->state() == QAbstractAnimation::Running) {
        m_scrollAnimation->setEndValue(maximum);
        return;
    }
    m_settingScroll = true;
    verticalScrollBar()->setValue(maximum);
    m_settingScroll = false;
}

void ChatMessageList::rebuildRows()
{
    for (ChatMessageRow *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    m_changedRows.clear();
    ++m_version;
    relayout();
}

bool ChatMessageList::eventFilter(QObject *watched, QEvent *event)
{
    // A row's own layout asks to be redone when something inside it changed its size (a tool
    // output expanded, the buttons under a hovered reply came): only such rows are measured
    // again. Showing and placing rows changes no row's content, so scrolling measures none.
    if (event->type() == QEvent::LayoutRequest) {
        if (auto *row = qobject_cast<ChatMessageRow *>(watched))
            m_changedRows.insert(row->messageId());
    }
    return QScrollArea::eventFilter(watched, event);
}

bool ChatMessageList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Resize)
        relayout();
    return QScrollArea::viewportEvent(event);
}

} // namespace vantrel
