#pragma once
// The chat surface: the message list of one view model above the composer. Shows the history
// as rows (built lazily from the end and kept by message id, so a reloaded history keeps its
// rows and scroll position; only the rows in and near the viewport exist as widgets, the
// others are known by their measured height), the typing indicator, the running tools and the streaming reply,
// a spinner while the history loads, the error and empty-state notices, and a drop overlay.
// It follows new content unless the user has scrolled away. It never talks to the gateway
// itself: it reads the view model and calls its operations.

#include "Vantrel/Chat/ChatAutoScroll.h"
#include "Vantrel/Chat/ChatViewStyle.h"
#include "Vantrel/Chat/ChatVisibleMessages.h"
#include "Vantrel/Chat/Widgets/ChatMessageRow.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <vector>

class QPropertyAnimation;
class QScrollArea;
class QTimer;

namespace vantrel {

namespace chat {
class VantrelChatViewModel;
}

class ChatNoticeBanner;
class ChatNoticeCard;
class ChatPendingToolsBubble;
class ChatSessionsSheet;
class ChatSpinner;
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
    QScrollArea *scrollArea() const { return m_scroll; }
    // The row widget of a message, while it exists (near the viewport).
    ChatMessageRow *rowFor(const QUuid &id) const { return m_rows.value(id); }
    // The row widgets that exist, top to bottom.
    QList<ChatMessageRow *> rows() const;
    // How many of the visible messages the list holds (from the end; the rest is built as the
    // user scrolls up).
    int builtRowCount() const { return int(m_visible.size()) - m_firstBuilt; }
    const QList<chat::VantrelChatMessage> &visibleMessages() const { return m_visible; }
    ChatTypingIndicatorBubble *typingIndicator() const { return m_typing; }
    ChatPendingToolsBubble *pendingToolsBubble() const { return m_pendingTools; }
    ChatStreamingAssistantBubble *streamingBubble() const { return m_streaming; }
    ChatSpinner *loadingSpinner() const { return m_spinner; }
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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct PlacedRow
    {
        QUuid id;
        int top = 0;
        int height = 0;
    };
    struct RowHeight
    {
        int width = -1;
        int height = 0;
    };
    void syncRows();
    void relayout();
    void layoutPass();
    ChatMessageRow *materialise(int index);
    int measureRow(int index, int width);
    int estimatedRowHeight() const;
    void releaseRows(const QSet<QUuid> &inWindow);
    void renderStreamingText();
    void refreshRunBubbles();
    void refreshNotices();
    void refreshLoading();
    void layoutOverlays();
    void apply(ChatAutoScroll::Action action);
    void scrollToBottom(bool animated);
    void onScrollValueChanged(int value);
    void onScrollRangeChanged(int minimum, int maximum);
    void setDropTargeted(bool targeted);
    ChatRowOptions rowOptions() const;

    chat::VantrelChatViewModel &m_model;
    VantrelChatViewOptions m_options;
    ChatAutoScroll m_autoScroll;

    QWidget *m_listArea = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    // Row widgets near the viewport, the measured heights of all built rows (by the width they
    // were measured at) and where the last layout put them.
    QHash<QUuid, ChatMessageRow *> m_rows;
    QHash<QUuid, RowHeight> m_heights;
    std::vector<RowHeight> m_heightAt; // the same by position in m_visible (unbuilt: width -1)
    std::vector<PlacedRow> m_placed;
    std::vector<PlacedRow> m_placing;
    qint64 m_measuredSum = 0;
    int m_measuredCount = 0;
    bool m_inRelayout = false;
    bool m_relayoutAgain = false;
    QTimer *m_streamTimer = nullptr;
    QList<chat::VantrelChatMessage> m_visible;
    int m_firstBuilt = 0;
    qsizetype m_messageCount = 0;
    ChatTypingIndicatorBubble *m_typing = nullptr;
    ChatPendingToolsBubble *m_pendingTools = nullptr;
    ChatStreamingAssistantBubble *m_streaming = nullptr;
    QWidget *m_bottomAnchor = nullptr;
    ChatSpinner *m_spinner = nullptr;
    ChatNotices::Kind m_noticeKind = ChatNotices::Kind::none;
    QString m_noticeText;
    ChatNoticeBanner *m_banner = nullptr;
    ChatNoticeCard *m_card = nullptr;
    QWidget *m_dropOverlay = nullptr;
    VantrelChatComposer *m_composer = nullptr;
    QPointer<ChatSessionsSheet> m_sheet;
    QPropertyAnimation *m_scrollAnimation = nullptr;
    bool m_settingScroll = false;
    bool m_buildingAbove = false;
};

} // namespace vantrel
