#pragma once
// The chat surface: the message list of one view model above the composer. Shows the history
// in a virtualised list (ChatMessageList), the typing indicator, the running tools and the
// streaming reply under it, a spinner while the history loads, the error and empty-state
// notices, and a drop overlay. It follows new content unless the user has scrolled away. It
// never talks to the gateway itself: it reads the view model and calls its operations.

#include "Vantrel/Chat/ChatAutoScroll.h"
#include "Vantrel/Chat/ChatViewStyle.h"
#include "Vantrel/Chat/ChatVisibleMessages.h"
#include "Vantrel/Chat/Widgets/ChatRowOptions.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QTimer;

namespace vantrel {

namespace chat {
class VantrelChatViewModel;
}

class ChatMessageList;
class ChatMessageRow;
class ChatNoticeBanner;
class ChatNoticeCard;
class ChatPendingToolsBubble;
class ChatSessionsSheet;
class BusySpinner;
class ChatStreamingAssistantBubble;
class ChatTypingIndicatorBubble;
class VantrelChatComposer;

struct VantrelChatViewOptions
{
    bool showsSessionSwitcher = false;
    ChatViewStyle style = ChatViewStyle::standard;
    chat::ChatMarkdownVariant markdownVariant = chat::ChatMarkdownVariant::standard;
    std::optional<QColor> userAccent;
    bool showsAssistantTrace = false;
    std::function<void()> onMicTap;
    bool isMicRecording = false;
    ChatViewEnvironment environment = ChatViewEnvironment::standard();
    // Dots stay still (the desktop's reduced-motion wish, or screenshots).
    bool reduceMotion = false;
    // How many rows are built at first and each time the user scrolls near the top.
    int rowBatch = 40;
};

class VantrelChatView : public QWidget
{
    Q_OBJECT
public:
    VantrelChatView(chat::VantrelChatViewModel &model, VantrelChatViewOptions options = {}, QWidget *parent = nullptr);
    ~VantrelChatView() override;

    chat::VantrelChatViewModel &viewModel() const { return m_model; }
    const VantrelChatViewOptions &options() const { return m_options; }

    // Presents the sessions sheet (its list only when the host shows a session switcher).
    void showSessions();
    // `language`: what the dictation listens in, named in the button's tooltip.
    void setMicRecording(bool recording, const QString &language = QString());

    // What the view shows, for its hosts and tests.
    VantrelChatComposer *composer() const { return m_composer; }
    QScrollArea *scrollArea() const;
    ChatMessageList *messageList() const { return m_list; }
    // The row widget of a message, while it exists (near the viewport).
    ChatMessageRow *rowFor(const QUuid &id) const;
    // The row widgets that exist, top to bottom.
    QList<ChatMessageRow *> rows() const;
    // How many of the visible messages the list holds (from the end; the rest is built as the
    // user scrolls up).
    int builtRowCount() const;
    const QList<chat::VantrelChatMessage> &visibleMessages() const;
    ChatTypingIndicatorBubble *typingIndicator() const { return m_typing; }
    ChatPendingToolsBubble *pendingToolsBubble() const { return m_pendingTools; }
    ChatStreamingAssistantBubble *streamingBubble() const { return m_streaming; }
    BusySpinner *loadingSpinner() const { return m_spinner; }
    ChatNotices::Kind noticeKind() const { return m_noticeKind; }
    ChatNoticeBanner *banner() const { return m_banner; }
    ChatNoticeCard *noticeCard() const { return m_card; }
    QWidget *dropOverlay() const { return m_dropOverlay; }
    ChatSessionsSheet *sessionsSheet() const;
    const ChatAutoScroll &autoScroll() const { return m_autoScroll; }
    bool isAtBottom() const;
    // Builds rows up to the top of the history (the list builds them as the user scrolls up).
    void buildAllRows();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void syncRows();
    void renderStreamingText();
    void refreshRunBubbles();
    void refreshNotices();
    void refreshLoading();
    void layoutOverlays();
    void apply(ChatAutoScroll::Action action);
    void setDropTargeted(bool targeted);
    ChatRowOptions rowOptions() const;

    chat::VantrelChatViewModel &m_model;
    VantrelChatViewOptions m_options;
    ChatAutoScroll m_autoScroll;

    QWidget *m_listArea = nullptr;
    ChatMessageList *m_list = nullptr;
    QTimer *m_streamTimer = nullptr;
    qsizetype m_messageCount = 0;
    ChatTypingIndicatorBubble *m_typing = nullptr;
    ChatPendingToolsBubble *m_pendingTools = nullptr;
    ChatStreamingAssistantBubble *m_streaming = nullptr;
    BusySpinner *m_spinner = nullptr;
    ChatNotices::Kind m_noticeKind = ChatNotices::Kind::none;
    QString m_noticeText;
    ChatNoticeBanner *m_banner = nullptr;
    ChatNoticeCard *m_card = nullptr;
    QWidget *m_dropOverlay = nullptr;
    VantrelChatComposer *m_composer = nullptr;
    QPointer<ChatSessionsSheet> m_sheet;
};

} // namespace vantrel
