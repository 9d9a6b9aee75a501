#include "Vantrel/Chat/Widgets/VantrelChatView.h"

#include "Vantrel/Chat/ChatComposerSupport.h"
#include "Vantrel/Chat/ChatScrollSpring.h"
#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/Widgets/ChatComposer.h"
#include "Vantrel/Chat/Widgets/ChatGlyphs.h"
#include "Vantrel/Chat/Widgets/ChatNoticeWidgets.h"
#include "Vantrel/Chat/Widgets/ChatRunBubbles.h"
#include "Vantrel/Chat/Widgets/ChatSessionsSheet.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel {

using chat::VantrelChatViewModel;

namespace {

// Covers the view while a drag with something to attach hovers over it.
class DropOverlay : public QWidget
{
public:
    explicit DropOverlay(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 128));
        QFont font = QApplication::font();
        font.setPixelSize(16);
        font.setWeight(QFont::DemiBold);
        const QString text = QStringLiteral("Drop to send");
        const int textHeight = QFontMetrics(font).height();
        const int total = 36 + 8 + textHeight;
        const QPoint center = rect().center();
        painter.drawPixmap(QPoint(center.x() - 18, center.y() - total / 2),
            ChatGlyphs::pixmap(QStringLiteral("arrow.down.doc.fill"), 36, QColor(10, 132, 255), devicePixelRatioF()));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, center.y() - total / 2 + 44, width(), textHeight), Qt::AlignHCenter, text);
    }
};

// The scroll area's content. Rows and bubbles are placed by the view; a child whose size hint
// changed (a tool output expanded, the streaming reply grew) asks the view to lay out again.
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

VantrelChatView::VantrelChatView(VantrelChatViewModel &model, VantrelChatViewOptions options, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_options(std::move(options))
{
    setAcceptDrops(true);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_listArea = new QWidget(this);
    auto *listLayout = new QVBoxLayout(m_listArea);
    listLayout->setContentsMargins(6, 0, 6, 0);
    m_scroll = new QScrollArea(m_listArea);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The view sizes the content itself and places only the rows near the viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new ListContent([this] { relayout(); });
    m_content->setAutoFillBackground(false);
    m_typing = new ChatTypingIndicatorBubble(m_options.style, m_options.reduceMotion, m_content);
    m_pendingTools = new ChatPendingToolsBubble(m_content);
    m_streaming = new ChatStreamingAssistantBubble(
        m_options.markdownVariant, m_options.showsAssistantTrace, &m_options.environment, m_content);
    m_bottomAnchor = new QWidget(m_content);
    m_bottomAnchor->setFixedHeight(32);
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->installEventFilter(this);
    // Deltas arriving in one turn of the event loop are rendered once.
    m_streamTimer = new QTimer(this);
    m_streamTimer->setSingleShot(true);
    m_streamTimer->setInterval(0);
    connect(m_streamTimer, &QTimer::timeout, this, &VantrelChatView::renderStreamingText);
    m_content->setAutoFillBackground(false); // setWidget turns it on; the chat background shows
    listLayout->addWidget(m_scroll);
    stack->addWidget(m_listArea, 1);

    m_composer = new VantrelChatComposer(
        m_model, m_options.style, m_options.showsSessionSwitcher, m_options.onMicTap, &m_options.environment, this);
    m_composer->setMicRecording(m_options.isMicRecording);
    stack->addWidget(m_composer);

    m_spinner = new ChatSpinner(32, m_listArea);
    m_spinner->hide();
    m_dropOverlay = new DropOverlay(this);
    m_dropOverlay->hide();

    m_scrollAnimation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(ChatScrollSpring::durationMs);
    m_scrollAnimation->setEasingCurve(ChatScrollSpring::curve());
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &VantrelChatView::onScrollValueChanged);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &VantrelChatView::onScrollRangeChanged);

    connect(&m_model, &VantrelChatViewModel::messagesChanged, this, [this] {
        syncRows();
        refreshNotices();
        if (m_model.messages().size() != m_messageCount) {
            m_messageCount = m_model.messages().size();
            const auto &messages = m_model.messages();
            std::optional<QUuid> lastId;
            bool lastIsUser = false;
            if (!messages.isEmpty()) {
                lastId = messages.last().id;
                lastIsUser = ChatVisibleMessages::isUserRole(messages.last().role);
            }
            apply(m_autoScroll.messageCountChanged(lastIsUser, lastId));
        }
    });
    connect(&m_model, &VantrelChatViewModel::isLoadingChanged, this, [this] {
        refreshLoading();
        refreshNotices();
        apply(m_autoScroll.isLoadingChanged(m_model.isLoading()));
    });
    connect(
        &m_model, &VantrelChatViewModel::sessionKeyChanged, this, [this] { apply(m_autoScroll.sessionKeyChanged()); });
    connect(&m_model, &VantrelChatViewModel::isSendingChanged, this,
        [this] { apply(m_autoScroll.isSendingChanged(m_model.isSending())); });
    connect(&m_model, &VantrelChatViewModel::pendingRunCountChanged, this, [this] {
        refreshRunBubbles();
        refreshNotices();
        apply(m_autoScroll.runContentChanged());
    });
    connect(&m_model, &VantrelChatViewModel::streamingAssistantTextChanged, this, [this] {
        refreshRunBubbles();
        refreshNotices();
        apply(m_autoScroll.runContentChanged());
    });
    connect(&m_model, &VantrelChatViewModel::pendingToolCallsChanged, this, [this] {
        refreshRunBubbles();
        refreshNotices();
    });
    connect(&m_model, &VantrelChatViewModel::errorTextChanged, this, &VantrelChatView::refreshNotices);

    m_messageCount = m_model.messages().size();
    syncRows();
    refreshRunBubbles();
    refreshLoading();
    refreshNotices();
}

VantrelChatView::~VantrelChatView() = default;

ChatRowOptions VantrelChatView::rowOptions() const
{
    return { m_options.style, m_options.markdownVariant, m_options.userAccent, m_options.showsAssistantTrace,
        &m_options.environment };
}

QList<ChatMessageRow *> VantrelChatView::rows() const
{
    QList<ChatMessageRow *> ordered;
    for (int i = m_firstBuilt; i < m_visible.size(); ++i) {
        if (ChatMessageRow *row = m_rows.value(m_visible.at(i).id))
            ordered.append(row);
    }
    return ordered;
}

void VantrelChatView::syncRows()
{
    const QList<chat::VantrelChatMessage> visible
        = ChatVisibleMessages::visibleMessages(m_model.messages(), m_options.style, m_options.showsAssistantTrace);
    // Keep the rows built so far (by the id of the first built one); build a batch for a new list.
    int first = qMax(0, int(visible.size()) - m_options.rowBatch);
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
    m_rows.removeIf([&kept](QHash<QUuid, ChatMessageRow *>::iterator it) {
        if (kept.contains(it.key()))
            return false;
        delete it.value();
        return true;
    });
    m_heights.removeIf([&kept](QHash<QUuid, RowHeight>::iterator it) { return !kept.contains(it.key()); });
    m_visible = visible;
    m_firstBuilt = first;
    // The heights by position, so that laying out the list looks nothing up.
    m_heightAt.assign(m_visible.size(), RowHeight());
    for (int i = first; i < m_visible.size(); ++i) {
        if (const auto cached = m_heights.constFind(m_visible.at(i).id); cached != m_heights.constEnd())
            m_heightAt[i] = *cached;
    }
    relayout();
}

ChatMessageRow *VantrelChatView::materialise(int index)
{
    const auto &message = m_visible.at(index);
    if (ChatMessageRow *row = m_rows.value(message.id))
        return row;
    auto *row = new ChatMessageRow(message, rowOptions(), m_content);
    m_rows.insert(message.id, row);
    return row;
}

int VantrelChatView::measureRow(int index, int width)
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
    m_heights.insert(id, { width, height });
    m_heightAt[index] = { width, height };
    return height;
}

int VantrelChatView::estimatedRowHeight() const
{
    // Rows not measured yet count with the average of the measured ones until they come near.
    return m_measuredCount > 0 ? int(m_measuredSum / m_measuredCount) : 80;
}

void VantrelChatView::relayout()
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

void VantrelChatView::layoutPass()
{
    QWidget *viewport = m_scroll->viewport();
    QScrollBar *bar = m_scroll->verticalScrollBar();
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
    for (QWidget *bubble : { static_cast<QWidget *>(m_typing), static_cast<QWidget *>(m_pendingTools),
             static_cast<QWidget *>(m_streaming) }) {
        if (!bubble->isHidden())
            bubbles.append(bubble);
    }
    QList<int> bubbleHeights;
    int bubblesHeight = 0;
    for (QWidget *bubble : std::as_const(bubbles)) {
        const int w = bubble == m_typing ? inner : qMin(inner, bubble->maximumWidth());
        bubbleHeights.append(bubbleHeight(bubble, w));
        bubblesHeight += bubbleHeights.last() + listSpacing;
    }
    const int anchorHeight = m_bottomAnchor->height();

    // Built in the spare list (its room kept from the last layout), then swapped in.
    std::vector<PlacedRow> &placed = m_placing;
    int shift = 0;
    int fullHeight = viewHeight;
    int value = bar->value();
    int windowTop = 0;
    int windowBottom = 0;
    // Rows that come into the window are measured at this width; a changed height lays out again.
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
            for (const PlacedRow &row : std::as_const(placed)) {
                if (row.id == *anchorId) {
                    value = row.top + anchorOffset;
                    break;
                }
            }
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
            if (m_heightAt[index].width == inner && !m_rows.contains(it->id))
                continue;
            const int height = measureRow(index, inner);
            if (height != it->height)
                changed = true;
        }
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
        const int w = bubble == m_typing ? inner : qMin(inner, bubble->maximumWidth());
        const QRect geometry(listMarginX, y, w, bubbleHeights.at(i));
        if (bubble->geometry() != geometry)
            bubble->setGeometry(geometry);
        y += bubbleHeights.at(i) + listSpacing;
    }
    m_bottomAnchor->setGeometry(listMarginX, y, inner, anchorHeight);
    std::swap(m_placed, m_placing);
    releaseRows(inWindow);
}

void VantrelChatView::releaseRows(const QSet<QUuid> &inWindow)
{
    if (m_rows.size() <= keptRows + inWindow.size())
        return;
    // The farthest rows outside the window go first; a row holding the focus (a selection) or
    // reading aloud stays.
    const int value = m_scroll->verticalScrollBar()->value();
    QList<std::pair<int, QUuid>> candidates;
    QHash<QUuid, int> tops;
    tops.reserve(m_rows.size());
    for (const PlacedRow &row : std::as_const(m_placed)) {
        if (m_rows.contains(row.id))
            tops.insert(row.id, row.top);
    }
    const QWidget *focus = QApplication::focusWidget();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (inWindow.contains(it.key()))
            continue;
        ChatMessageRow *row = it.value();
        if (focus && row->isAncestorOf(focus))
            continue;
        if (row->isReadingAloud())
            continue;
        candidates.append({ qAbs(tops.value(it.key()) - value), it.key() });
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    qsizetype excess = m_rows.size() - keptRows - inWindow.size();
    for (const auto &candidate : std::as_const(candidates)) {
        if (excess-- <= 0)
            break;
        // Out of the list at once (painting walks every child of the list), deleted once the
        // event being handled (a wheel turn over it, say) is done.
        ChatMessageRow *row = m_rows.take(candidate.second);
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
}

void VantrelChatView::buildAllRows()
{
    if (m_firstBuilt <= 0)
        return;
    m_firstBuilt = 0;
    relayout();
}

void VantrelChatView::refreshRunBubbles()
{
    m_typing->setVisible(m_model.pendingRunCount() >= 1);
    const auto &calls = m_model.pendingToolCalls();
    if (!calls.isEmpty())
        m_pendingTools->setToolCalls(calls);
    m_pendingTools->setVisible(!calls.isEmpty());
    const auto &text = m_model.streamingAssistantText();
    const bool streams = ChatVisibleMessages::streamingTextShows(text, m_options.showsAssistantTrace);
    // The text is rendered once per turn of the event loop, however many deltas came in it.
    if (streams || !text)
        m_streamTimer->start();
    if (streams && m_streaming->isHidden())
        renderStreamingText();
    m_streaming->setVisible(streams);
    relayout();
}

void VantrelChatView::renderStreamingText()
{
    m_streamTimer->stop();
    const auto &text = m_model.streamingAssistantText();
    if (ChatVisibleMessages::streamingTextShows(text, m_options.showsAssistantTrace))
        m_streaming->setText(*text);
    else if (!text)
        m_streaming->setText(QString());
    relayout();
}

void VantrelChatView::refreshLoading()
{
    m_spinner->setVisible(m_model.isLoading());
    layoutOverlays();
}

void VantrelChatView::refreshNotices()
{
    const auto state = ChatVisibleMessages::ChatListState::of(m_model);
    const ChatNotices::Kind kind = ChatNotices::choose(state, m_options.style, m_options.showsAssistantTrace);
    const QString text = ChatNotices::activeErrorText(state.errorText).value_or(QString());
    if (kind == m_noticeKind && text == m_noticeText)
        return;
    m_noticeKind = kind;
    m_noticeText = text;
    delete m_banner;
    m_banner = nullptr;
    delete m_card;
    m_card = nullptr;
    const QColor orange(255, 159, 10);
    switch (kind) {
    case ChatNotices::Kind::none:
        break;
    case ChatNotices::Kind::banner: {
        const auto presentation = ChatNotices::errorPresentation(text);
        m_banner = new ChatNoticeBanner(presentation.symbol, presentation.title, text, orange, m_listArea);
        connect(m_banner, &ChatNoticeBanner::dismissRequested, this, [this] { m_model.setErrorText(std::nullopt); });
        connect(m_banner, &ChatNoticeBanner::refreshRequested, this, [this] { m_model.refresh(); });
        m_banner->show();
        break;
    }
    case ChatNotices::Kind::card: {
        const auto presentation = ChatNotices::errorPresentation(text);
        m_card = new ChatNoticeCard(
            presentation.symbol, presentation.title, text, orange, QStringLiteral("Refresh"), m_listArea);
        connect(m_card, &ChatNoticeCard::actionTriggered, this, [this] { m_model.refresh(); });
        m_card->show();
        break;
    }
    case ChatNotices::Kind::emptyState:
        m_card = new ChatNoticeCard(QStringLiteral("bubble.left.and.bubble.right.fill"), QStringLiteral("Chat"),
            QStringLiteral("Type a message below to start.\nReturn sends. Shift-Return adds a line break."),
            ChatColors::accent(this), QString(), m_listArea);
        m_card->show();
        break;
    }
    layoutOverlays();
}

void VantrelChatView::layoutOverlays()
{
    const QRect area = m_listArea->rect();
    if (m_spinner)
        m_spinner->move(area.center() - QPoint(16, 16));
    if (m_banner) {
        const int width = qMax(0, area.width() - 20);
        m_banner->setGeometry(10, 8, width,
            m_banner->heightForWidth(width) > 0 ? m_banner->heightForWidth(width) : m_banner->sizeHint().height());
        m_banner->raise();
    }
    if (m_card) {
        const int width = qMin(area.width() - 48, m_card->sizeHint().width());
        const int height
            = m_card->heightForWidth(width) > 0 ? m_card->heightForWidth(width) : m_card->sizeHint().height();
        m_card->setGeometry(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
        m_card->raise();
    }
    m_dropOverlay->setGeometry(rect());
    m_dropOverlay->raise();
}

bool VantrelChatView::isAtBottom() const
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    return bar->value() >= bar->maximum() - 4;
}

void VantrelChatView::apply(ChatAutoScroll::Action action)
{
    switch (action) {
    case ChatAutoScroll::Action::none:
        return;
    case ChatAutoScroll::Action::jumpToBottom:
        scrollToBottom(false);
        return;
    case ChatAutoScroll::Action::scrollToBottom:
        scrollToBottom(!m_options.reduceMotion);
        return;
    }
}

void VantrelChatView::scrollToBottom(bool animated)
{
    // Layout of new content lands after this turn of the event loop; the range change that
    // follows keeps a pinned list at the end.
    QScrollBar *bar = m_scroll->verticalScrollBar();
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

void VantrelChatView::onScrollValueChanged(int value)
{
    const bool programmatic = m_settingScroll || m_scrollAnimation->state() == QAbstractAnimation::Running;
    if (!programmatic)
        m_autoScroll.userScrolled(isAtBottom());
    // Near the top, the next rows of the history are built above, keeping the visible ones in place.
    if (value < 200 && m_firstBuilt > 0 && !m_buildingAbove && !programmatic) {
        const QScopedValueRollback<bool> building(m_buildingAbove, true);
        m_firstBuilt = qMax(0, m_firstBuilt - m_options.rowBatch);
    }
    // The rows that came near the viewport are built and placed.
    if (!m_inRelayout)
        relayout();
}

void VantrelChatView::onScrollRangeChanged(int, int maximum)
{
    if (m_buildingAbove || !m_autoScroll.hasPerformedInitialScroll() || !m_autoScroll.isPinnedToBottom())
        return;
    if (m_scrollAnimation->state() == QAbstractAnimation::Running) {
        m_scrollAnimation->setEndValue(maximum);
        return;
    }
    m_settingScroll = true;
    m_scroll->verticalScrollBar()->setValue(maximum);
    m_settingScroll = false;
}

ChatSessionsSheet *VantrelChatView::sessionsSheet() const
{
    return m_sheet;
}

void VantrelChatView::showSessions()
{
    if (!m_options.showsSessionSwitcher)
        return;
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    m_sheet = new ChatSessionsSheet(m_model, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

void VantrelChatView::setMicRecording(bool recording, const QString &language)
{
    m_options.isMicRecording = recording;
    m_composer->setMicRecording(recording, language);
}

void VantrelChatView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_model.hasBootstrapped())
        m_model.load();
    layoutOverlays();
}

void VantrelChatView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QTimer::singleShot(0, this, &VantrelChatView::layoutOverlays);
    layoutOverlays();
}

void VantrelChatView::paintEvent(QPaintEvent *)
{
    if (m_options.style != ChatViewStyle::standard)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), ChatTheme::background());
}

void VantrelChatView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // Text colours are baked into the rendered documents: rebuild the rows for the new look.
    for (ChatMessageRow *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    relayout();
    m_noticeKind = ChatNotices::Kind::none;
    m_noticeText.clear();
    delete m_card;
    m_card = nullptr;
    refreshNotices();
}

bool VantrelChatView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void VantrelChatView::setDropTargeted(bool targeted)
{
    m_dropOverlay->setVisible(targeted);
    if (targeted)
        layoutOverlays();
}

void VantrelChatView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && ChatComposerSupport::canAcceptDrop(*event->mimeData())) {
        event->acceptProposedAction();
        setDropTargeted(true);
    } else {
        event->ignore();
    }
}

void VantrelChatView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData() && ChatComposerSupport::canAcceptDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VantrelChatView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    setDropTargeted(false);
}

void VantrelChatView::dropEvent(QDropEvent *event)
{
    setDropTargeted(false);
    if (!event->mimeData())
        return;
    const auto content = ChatComposerSupport::dropContent(*event->mimeData());
    for (const QUrl &url : content.files)
        m_model.addAttachments({ url });
    if (content.files.isEmpty() && content.pngImage)
        m_model.addImageAttachment(*content.pngImage, QStringLiteral("dropped-image.png"), QStringLiteral("image/png"));
    event->acceptProposedAction();
}

} // namespace vantrel
