#include "Vantrel/Chat/Widgets/VantrelChatView.h"

#include "Vantrel/Chat/ChatComposerSupport.h"
#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/Widgets/ChatComposer.h"
#include "Vantrel/Chat/Widgets/ChatGlyphs.h"
#include "Vantrel/Chat/Widgets/ChatMessageList.h"
#include "Vantrel/Chat/Widgets/ChatNoticeWidgets.h"
#include "Vantrel/Chat/Widgets/ChatRunBubbles.h"
#include "Vantrel/Chat/Widgets/ChatSessionsSheet.h"
#include "Vantrel/Support/TextScale.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel {

using chat::VantrelChatViewModel;

namespace {

// Covers the view while a drag with something to attach hovers over it.
class DropOverlay : public QWidget, public PaintedText
{
public:
    explicit DropOverlay(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString readableText() const override { return text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 128));
        QFont font = QApplication::font();
        font.setPixelSize(TextScale::pixels(16));
        font.setWeight(QFont::DemiBold);
        const int textHeight = QFontMetrics(font).height();
        const int total = 36 + 8 + textHeight;
        const QPoint center = rect().center();
        painter.drawPixmap(QPoint(center.x() - 18, center.y() - total / 2),
            ChatGlyphs::pixmap(QStringLiteral("arrow.down.doc.fill"), 36, QColor(10, 132, 255), devicePixelRatioF()));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, center.y() - total / 2 + 44, width(), textHeight), Qt::AlignHCenter, text());
    }

private:
    static QString text() { return QStringLiteral("Drop to send"); }
};

} // namespace

VantrelChatView::VantrelChatView(VantrelChatViewModel &model, VantrelChatViewOptions options, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_options(std::move(options))
{
    setAcceptDrops(true);
    // The standard look covers the whole view with its opaque background: what lies behind (the
    // window's background, filled over the full size on every step of a scroll) is not drawn.
    setAttribute(Qt::WA_OpaquePaintEvent, m_options.style == ChatViewStyle::standard);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_listArea = new QWidget(this);
    auto *listLayout = new QVBoxLayout(m_listArea);
    listLayout->setContentsMargins(6, 0, 6, 0);
    m_list = new ChatMessageList(rowOptions(), m_options.rowBatch, m_autoScroll, m_listArea);
    m_typing = new ChatTypingIndicatorBubble(m_options.style, m_options.reduceMotion, m_list->content());
    m_pendingTools = new ChatPendingToolsBubble(m_list->content());
    m_streaming = new ChatStreamingAssistantBubble(
        m_options.markdownVariant, m_options.showsAssistantTrace, &m_options.environment, m_list->content());
    m_list->setTrailingWidgets({ m_typing, m_pendingTools, m_streaming });
    connect(
        m_list, &ChatMessageList::userScrolled, this, [this](bool atBottom) { m_autoScroll.userScrolled(atBottom); });
    // Deltas arriving in one turn of the event loop are rendered once.
    m_streamTimer = new QTimer(this);
    m_streamTimer->setSingleShot(true);
    m_streamTimer->setInterval(0);
    connect(m_streamTimer, &QTimer::timeout, this, &VantrelChatView::renderStreamingText);
    listLayout->addWidget(m_list);
    stack->addWidget(m_listArea, 1);

    m_composer = new VantrelChatComposer(
        m_model, m_options.style, m_options.showsSessionSwitcher, m_options.onMicTap, &m_options.environment, this);
    m_composer->setMicRecording(m_options.isMicRecording);
    stack->addWidget(m_composer);

    m_spinner = new BusySpinner(32, m_listArea);
    m_spinner->hide();
    m_dropOverlay = new DropOverlay(this);
    m_dropOverlay->hide();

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

QScrollArea *VantrelChatView::scrollArea() const
{
    return m_list;
}

ChatMessageRow *VantrelChatView::rowFor(const QUuid &id) const
{
    return m_list->rowFor(id);
}

QList<ChatMessageRow *> VantrelChatView::rows() const
{
    return m_list->rows();
}

int VantrelChatView::builtRowCount() const
{
    return m_list->builtRowCount();
}

const QList<chat::VantrelChatMessage> &VantrelChatView::visibleMessages() const
{
    return m_list->messages();
}

void VantrelChatView::syncRows()
{
    m_list->setMessages(
        ChatVisibleMessages::visibleMessages(m_model.messages(), m_options.style, m_options.showsAssistantTrace));
}

void VantrelChatView::buildAllRows()
{
    m_list->buildAllRows();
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
    m_list->relayout();
}

void VantrelChatView::renderStreamingText()
{
    m_streamTimer->stop();
    const auto &text = m_model.streamingAssistantText();
    if (ChatVisibleMessages::streamingTextShows(text, m_options.showsAssistantTrace))
        m_streaming->setText(*text);
    else if (!text)
        m_streaming->setText(QString());
    m_list->relayout();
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
    return m_list->isAtBottom();
}

void VantrelChatView::apply(ChatAutoScroll::Action action)
{
    switch (action) {
    case ChatAutoScroll::Action::none:
        return;
    case ChatAutoScroll::Action::jumpToBottom:
        m_list->scrollToBottom(false);
        return;
    case ChatAutoScroll::Action::scrollToBottom:
        m_list->scrollToBottom(!m_options.reduceMotion);
        return;
    }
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
    m_list->rebuildRows();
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
