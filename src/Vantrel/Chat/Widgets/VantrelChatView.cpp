#include "Vantrel/Chat/Widgets/VantrelChatView.h"

#include "Vantrel/Chat/ChatComposerSupport.h"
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
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(6, 12, 6, 0);
    m_contentLayout->setSpacing(6);
    m_typing = new ChatTypingIndicatorBubble(m_options.style, m_options.reduceMotion, m_content);
    m_pendingTools = new ChatPendingToolsBubble(m_content);
    m_streaming = new ChatStreamingAssistantBubble(
        m_options.markdownVariant, m_options.showsAssistantTrace, &m_options.environment, m_content);
    m_bottomAnchor = new QWidget(m_content);
    m_bottomAnchor->setFixedHeight(32);
    m_contentLayout->addStretch(1);
    m_contentLayout->addWidget(m_typing);
    // As wide as possible up to their maximum, at the leading edge.
    m_contentLayout->addWidget(m_pendingTools);
    m_contentLayout->addWidget(m_streaming);
    m_contentLayout->addWidget(m_bottomAnchor);
    m_scroll->setWidget(m_content);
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
    m_scrollAnimation->setDuration(220);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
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
    for (int i = 0; i < m_contentLayout->count(); ++i) {
        if (auto *row = qobject_cast<ChatMessageRow *>(m_contentLayout->itemAt(i)->widget()))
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
    if (!m_rows.isEmpty() && m_firstBuilt < m_visible.size()) {
        const QUuid firstId = m_visible.at(m_firstBuilt).id;
        for (int i = 0; i < visible.size(); ++i) {
            if (visible[i].id == firstId) {
                first = qMin(first, i);
                break;
            }
        }
    }
    m_visible = visible;
    m_firstBuilt = first;

    QHash<QUuid, ChatMessageRow *> kept;
    QList<ChatMessageRow *> ordered;
    const ChatRowOptions options = rowOptions();
    for (int i = first; i < visible.size(); ++i) {
        const auto &message = visible[i];
        ChatMessageRow *row = m_rows.take(message.id);
        if (row)
            row->setMessage(message);
        else
            row = new ChatMessageRow(message, options, m_content);
        kept.insert(message.id, row);
        ordered.append(row);
    }
    for (ChatMessageRow *gone : std::as_const(m_rows))
        delete gone;
    m_rows = kept;
    // Put the rows in order between the top stretch and the run bubbles.
    for (ChatMessageRow *row : ordered)
        m_contentLayout->removeWidget(row);
    for (int i = 0; i < ordered.size(); ++i) {
        m_contentLayout->insertWidget(1 + i, ordered[i]);
        ordered[i]->show();
    }
}

void VantrelChatView::buildRowsAbove(int count)
{
    if (m_firstBuilt <= 0 || count <= 0)
        return;
    const int newFirst = qMax(0, m_firstBuilt - count);
    const ChatRowOptions options = rowOptions();
    for (int i = m_firstBuilt - 1; i >= newFirst; --i) {
        auto *row = new ChatMessageRow(m_visible.at(i), options, m_content);
        m_rows.insert(m_visible.at(i).id, row);
        m_contentLayout->insertWidget(1, row);
    }
    m_firstBuilt = newFirst;
}

void VantrelChatView::buildAllRows()
{
    buildRowsAbove(m_firstBuilt);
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
    if (streams)
        m_streaming->setText(*text);
    else if (!text)
        m_streaming->setText(QString());
    m_streaming->setVisible(streams);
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
    m_content->adjustSize();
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
        m_buildingAbove = true;
        QScrollBar *bar = m_scroll->verticalScrollBar();
        const int fromBottom = bar->maximum() - bar->value();
        buildRowsAbove(m_options.rowBatch);
        m_content->adjustSize();
        m_settingScroll = true;
        bar->setValue(bar->maximum() - fromBottom);
        m_settingScroll = false;
        m_buildingAbove = false;
    }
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

void VantrelChatView::setMicRecording(bool recording)
{
    m_options.isMicRecording = recording;
    m_composer->setMicRecording(recording);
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
    syncRows();
    m_noticeKind = ChatNotices::Kind::none;
    m_noticeText.clear();
    delete m_card;
    m_card = nullptr;
    refreshNotices();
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
