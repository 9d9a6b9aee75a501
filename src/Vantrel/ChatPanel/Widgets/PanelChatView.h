#pragma once
// The compact chat inside the panel: the greeting or the message list with its bubbles and
// typing dots, and the chat composer in its panel form (the strip of pending attachments, text,
// attach button, model menu, character count, microphone, send). It reads one chat view model and turns the rows'
// actions (edit and resend, regenerate, retry) into sends through it; it never talks to the
// gateway itself. The whole view accepts dropped files.

#include "Vantrel/ChatPanel/Widgets/PanelMessageWidgets.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QLabel;
class QMimeData;
class QPlainTextEdit;
class QPropertyAnimation;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vantrel {

class TalkSystemSpeechSynthesizer;
class VantrelChatComposer;

// What the panel reaches outside the app through; tests replace what cannot run here.
struct PanelChatEnvironment
{
    // Opens a checked http/https/mailto link.
    std::function<void(const QUrl &)> openUrl;
    // The synthesizer read aloud uses (none: the app's shared one).
    TalkSystemSpeechSynthesizer *speech = nullptr;
    // Asks for files to attach (any type, several, no folders); empty when cancelled.
    std::function<QCoro::Task<QList<QUrl>>(QWidget *parent)> chooseFiles;
    // The short sound before a send ("Tink").
    std::function<void()> playSendSound;
    int typingStepMs = 400;
    // Rows built at first; more are built as the list is scrolled to its top.
    int rowBatch = 60;

    // The desktop's browser and mail client, a non-native file dialog and the app's sounds.
    static PanelChatEnvironment standard();
};

class PanelChatView : public QWidget
{
    Q_OBJECT
public:
    PanelChatView(chat::VantrelChatViewModel &model, PanelChatEnvironment environment,
        std::function<void()> onMicTap = {}, QWidget *parent = nullptr);
    ~PanelChatView() override;

    void setMicRecording(bool recording, const QString &language = QString(), const QString &problem = QString());
    bool isMicRecording() const;

    // ---- row actions ----
    void setHoveredMessage(const std::optional<QUuid> &id);
    void startEdit(const QUuid &id);
    void setEditText(const QString &text);
    void saveEdit();
    void cancelEdit();
    void regenerate(const QUuid &id);
    void retry(const QUuid &id);
    const std::optional<QUuid> &hoveredMessageID() const { return m_hoveredID; }
    const std::optional<QUuid> &editingMessageID() const { return m_editingID; }
    const QString &editText() const { return m_editText; }

    // ---- composer ----
    void sendWithSound();
    QCoro::Task<void> openFilePicker();
    // The files of a drop, added in one call; false when it holds none.
    bool handleDrop(const QMimeData &mime);

    // ---- for tests and the screenshots ----
    QList<PanelMessageBubble *> bubbles() const;
    PanelMessageBubble *bubbleFor(const QUuid &id) const;
    PanelTypingIndicator *typingIndicator() const { return m_typing; }
    bool showsEmptyState() const;
    QWidget *emptyState() const { return m_empty; }
    QScrollArea *messageScroll() const { return m_scroll; }
    VantrelChatComposer *composer() const { return m_composer; }
    QPlainTextEdit *composerText() const;
    QToolButton *sendButton() const;
    QToolButton *micButton() const;
    QToolButton *modelButton() const;
    QLabel *characterCountLabel() const;
    QWidget *attachmentStrip() const;
    int firstShownIndex() const { return m_firstShown; }
    // Builds the rows that are still pending and lays them out (first paint, tests).
    void syncNow();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildEmptyState();
    void syncRows();
    void syncTyping();
    void applyRowState();
    void scrollToEnd();
    void loadEarlierRows();
    PanelMessageBubble *makeBubble(const chat::VantrelChatMessage &message);

    chat::VantrelChatViewModel &m_model;
    PanelChatEnvironment m_env;
    std::function<void()> m_onMicTap;

    std::optional<QUuid> m_hoveredID;
    std::optional<QUuid> m_editingID;
    QString m_editText;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listContent = nullptr;
    QVBoxLayout *m_list = nullptr;
    std::map<QUuid, PanelMessageBubble *> m_bubbles;
    QList<PanelMessageBubble *> m_order;
    PanelMessageBubble *m_streaming = nullptr;
    PanelTypingIndicator *m_typing = nullptr;
    int m_shownLimit = 60;
    int m_firstShown = 0;
    qsizetype m_lastCount = -1;
    bool m_rowsDirty = true;
    // Set by a scroll trigger, cleared when the user scrolls: the list keeps its end in view.
    bool m_followsEnd = false;
    QPointer<QPropertyAnimation> m_scrollAnimation;

    VantrelChatComposer *m_composer = nullptr;
};

} // namespace vantrel
