#pragma once
// The chat's message list: a scroll area over the visible messages, with the run bubbles (typing,
// running tools, the streaming reply) under the rows. It is virtualised: only the rows in and
// near the viewport exist as widgets; the others are known by their measured height, or by the
// average of the measured ones until they come near. Rows are built lazily from the end, a batch
// more each time the user scrolls near the top, and kept by message id, so a reloaded history
// keeps its rows and scroll position.
//
// Pinned to the bottom (as the chat's auto-scroll decides), the list follows the end; away from
// it, the row at the top edge stays in place while heights change. It only shows messages: the
// view decides which, and when to go to the end.

#include "Vantrel/Chat/Widgets/ChatRowOptions.h"
#include "VantrelChatUI/ChatMessageRecords.h"

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QUuid>

#include <optional>
#include <vector>

class QPropertyAnimation;

namespace vantrel {

class ChatAutoScroll;
class ChatMessageRow;

class ChatMessageList : public QScrollArea
{
    Q_OBJECT
public:
    // `rowBatch`: how many rows are built at first and each time the user scrolls near the top.
    ChatMessageList(
        const ChatRowOptions &rowOptions, int rowBatch, const ChatAutoScroll &autoScroll, QWidget *parent = nullptr);
    ~ChatMessageList() override;

    // The widget the rows live in; the bubbles placed under them are its children too.
    QWidget *content() const { return m_content; }
    // Widgets placed under the rows, top to bottom, while they are not hidden; each gets the
    // list's width, or its maximum width when that is less.
    void setTrailingWidgets(const QList<QWidget *> &widgets);

    // The messages to show, in order. Rows of messages still there keep their widgets and
    // heights; a row whose message changed is measured again.
    void setMessages(const QList<chat::VantrelChatMessage> &messages);
    const QList<chat::VantrelChatMessage> &messages() const { return m_visible; }

    // The row widget of a message, while it exists (near the viewport).
    ChatMessageRow *rowFor(const QUuid &id) const { return m_rows.value(id); }
    // The row widgets that exist, top to bottom.
    QList<ChatMessageRow *> rows() const;
    // How many of the messages the list holds (from the end; the rest is built as the user
    // scrolls up).
    int builtRowCount() const { return int(m_visible.size()) - m_firstBuilt; }
    // Builds rows up to the top of the list.
    void buildAllRows();
    // Makes the row widgets anew (their text colours are baked into their documents).
    void rebuildRows();

    // Places the rows and the bubbles under them again (one of them changed its size).
    void relayout();
    bool isAtBottom() const;
    // Goes to the end, at once or with the chat's spring animation.
    void scrollToBottom(bool animated);

Q_SIGNALS:
    // The user moved the list (rather than the list following the end or building rows above).
    void userScrolled(bool atBottom);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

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
    // What a layout pass starts from; the same twice places everything the same.
    struct LayoutInputs
    {
        int width;
        int viewHeight;
        int value;
        int count;
        int firstBuilt;
        bool pinned;
        bool animating;
        const QWidget *focus;
        QList<std::pair<const QWidget *, int>> trailing; // shown below the rows, with their heights
        quint64 version;
        bool operator==(const LayoutInputs &) const = default;
    };
    void layoutPass();
    ChatMessageRow *materialise(int index);
    int measureRow(int index, int width);
    int estimatedRowHeight() const;
    void releaseRows(const QSet<QUuid> &inWindow);
    void onScrollValueChanged(int value);
    void onScrollRangeChanged(int minimum, int maximum);

    const ChatRowOptions m_rowOptions;
    const int m_rowBatch;
    const ChatAutoScroll &m_autoScroll;
    QWidget *m_content = nullptr;
    QList<QWidget *> m_trailing;
    QWidget *m_bottomAnchor = nullptr;
    QPropertyAnimation *m_scrollAnimation = nullptr;

    QList<chat::VantrelChatMessage> m_visible;
    QHash<QUuid, int> m_indexOf; // position in m_visible by message id
    int m_firstBuilt = 0;
    // Row widgets near the viewport, the measured heights of all built rows (by the width they
    // were measured at) and where the last layout put them.
    QHash<QUuid, ChatMessageRow *> m_rows;
    QHash<QUuid, RowHeight> m_heights;
    // Row widgets whose content changed size since they were last measured.
    QSet<QUuid> m_changedRows;
    std::vector<RowHeight> m_heightAt; // the same by position in m_visible (unbuilt: width -1)
    std::vector<PlacedRow> m_placed;
    std::vector<PlacedRow> m_placing;
    qint64 m_measuredSum = 0;
    int m_measuredCount = 0;
    // Bumped whenever the rows or what is known of their heights change.
    quint64 m_version = 0;
    // The inputs the last layout pass ended with, when it left everything in place.
    std::optional<LayoutInputs> m_settled;
    bool m_inRelayout = false;
    bool m_relayoutAgain = false;
    bool m_settingScroll = false;
    bool m_buildingAbove = false;
};

} // namespace vantrel
