#pragma once
// The composer under the chat list: the text area (Return sends, Shift-Return breaks the
// line, images paste as attachments), the strip of pending attachments, the "+" menu (file,
// screenshot, clipboard image), the microphone, the model and thinking menu, the send or stop
// button and the connection line. Onboarding and panel styles keep the text area and the
// send or stop button only. The chat panel's form (ChatComposer_Panel.cpp) is drawn in the
// panel's own look, handed down by the panel. Every action goes through the view model or the
// panel's actions.

#include "Vantrel/Chat/ChatComposerSupport.h"
#include "Vantrel/Chat/ChatViewStyle.h"
#include "Vantrel/Chat/Widgets/ChatIconButton.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/Support/Widgets/StaticTextLine.h"

#include <QFont>
#include <QIcon>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QScrollArea;

namespace vantrel {

class BusySpinner;

namespace chat {
class VantrelChatViewModel;
}

// The text area: plain text only; Return sends unless an input method is composing; image
// pastes become attachments; file drags are left to the composer.
class ChatComposerTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ChatComposerTextEdit(QWidget *parent = nullptr);

    // Drawn while the field is empty; a screen reader reads it as the field's description.
    void setPlaceholder(const QString &text);
    // How many times the placeholder was laid out (a count for tests).
    int placeholderLayouts() const { return m_placeholderLine.layouts(); }
    bool hasPreeditText() const { return !m_preedit.isEmpty(); }
    // Height range of the style; the area grows with its text inside it.
    void setHeightRange(int minimum, int maximum);
    // Grows by whole lines instead, from one to `maxLines`, plus `extraPixels`.
    void setLineFit(int maxLines, int extraPixels);
    static constexpr qint64 maxPastedFileBytes = 10'000'000;

Q_SIGNALS:
    void sendRequested();
    void imagePasted(const QByteArray &data, const QString &fileName, const QString &mimeType);
    void pastedFilesTooLarge(const QStringList &fileNames);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateHeight();
    QString m_placeholder;
    // Laid out once: the caret's blink draws the text area again about twice a second.
    StaticTextLine m_placeholderLine;
    QString m_preedit;
    int m_minHeight = 22;
    int m_maxHeight = 36;
    int m_fitLines = 0;
    int m_fitExtra = 0;
};

// The round send or stop button.
class ChatSendButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ChatSendButton(QWidget *parent = nullptr);
    void setState(const ChatComposerSupport::SendButtonState &state, const QColor &accent);
    const ChatComposerSupport::SendButtonState &state() const { return m_state; }
    QSize sizeHint() const override { return { 26, 26 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChatComposerSupport::SendButtonState m_state;
    QColor m_fill;
    BusySpinner *m_spinner;
};

// The chat panel's look and actions for its composer: the panel's fonts, colours and symbols
// live above this folder, so the panel hands them down.
struct ChatComposerPanelLook
{
    QFont textFont;
    QFont modelFont;
    QFont countFont;
    QFont tileNameFont;
    QColor primaryText;
    QColor secondaryText;
    QColor tertiaryText;
    QColor accent;
    QColor separator;
    QColor tileFill;
    std::function<QIcon(const QString &symbol, int size, const QColor &color)> icon;
    std::function<QPixmap(const QString &symbol, int size, const QColor &color)> pixmap;
    // Return and the send button (the panel plays its sound first).
    std::function<void()> send;
    // The attach button.
    std::function<void()> attach;
};

class VantrelChatComposer : public QWidget
{
    Q_OBJECT
public:
    VantrelChatComposer(chat::VantrelChatViewModel &model, ChatViewStyle style, bool showsSessionSwitcher,
        std::function<void()> onMicTap, const ChatViewEnvironment *environment, QWidget *parent = nullptr);
    // The chat panel's form: text, attach button, model menu, character count, microphone and
    // send, with the strip of pending attachments above.
    VantrelChatComposer(chat::VantrelChatViewModel &model, ChatComposerPanelLook look, std::function<void()> onMicTap,
        QWidget *parent = nullptr);

    // `problem` is the panel's: it has no error line, so the microphone's tool tip says it.
    void setMicRecording(bool recording, const QString &language = QString(), const QString &problem = QString());
    bool isMicRecording() const { return m_micRecording; }
    // The "+" menu's commands.
    void pickFiles();
    void takeScreenshot();
    void pasteImageFromClipboard();
    // A drop on the entry box; true when something was accepted.
    bool handleDrop(const QMimeData &mime);

    ChatComposerTextEdit *textEdit() const { return m_text; }
    ChatSendButton *sendButton() const { return m_send; }
    QToolButton *attachmentButton() const { return m_plus; }
    QMenu *attachmentMenu() const { return m_plusMenu; }
    QToolButton *modelPill() const { return m_modelPill; }
    ChatIconButton *micButton() const { return m_mic; }
    QWidget *attachmentsStrip() const { return m_strip; }
    QLabel *connectionLabel() const { return m_connectionText; }
    // No gateway is set up ("Configure later"): the connection line says so rather than
    // "Connecting…" (standard style only).
    void setGatewayConfigured(bool configured);
    QString activeModelPillLabel() const;
    // Rebuilds the model menu (for tests and screenshots, which look at it without opening it).
    QMenu *modelMenu() const { return m_modelMenu; }
    // The panel form's buttons and count (none in the other styles).
    QToolButton *panelSendButton() const { return m_panelSend; }
    QToolButton *panelMicButton() const { return m_panelMic; }
    QLabel *characterCountLabel() const { return m_count; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void syncInputFromModel();
    void refreshSendButton();
    void refreshAttachments();
    void refreshModelPill();
    void rebuildModelMenu();
    void refreshConnection();
    // The panel form (ChatComposer_Panel.cpp).
    void buildPanel();
    void refreshPanelSend();
    void refreshPanelAttachments();
    void refreshPanelModelMenu();
    void setPanelMicRecording(bool recording, const QString &language, const QString &problem);

    chat::VantrelChatViewModel &m_model;
    ChatViewStyle m_style;
    std::function<void()> m_onMicTap;
    const ChatViewEnvironment *m_environment;
    bool m_micRecording = false;
    bool m_gatewayConfigured = true;
    ChatComposerSupport::TextSync m_sync;
    bool m_writingView = false;

    QWidget *m_editor = nullptr;
    ChatComposerTextEdit *m_text = nullptr;
    ChatSendButton *m_send = nullptr;
    QToolButton *m_plus = nullptr;
    QMenu *m_plusMenu = nullptr;
    ChatIconButton *m_mic = nullptr;
    QToolButton *m_modelPill = nullptr;
    QMenu *m_modelMenu = nullptr;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_stripLayout = nullptr;
    QScrollArea *m_stripScroll = nullptr;
    QWidget *m_connectionRow = nullptr;
    QLabel *m_connectionDot = nullptr;
    QLabel *m_connectionText = nullptr;
    QLabel *m_connectionModel = nullptr;

    std::optional<ChatComposerPanelLook> m_panel;
    QToolButton *m_panelSend = nullptr;
    QToolButton *m_panelMic = nullptr;
    QToolButton *m_attach = nullptr;
    QLabel *m_count = nullptr;
    BusySpinner *m_spinner = nullptr;
};

} // namespace vantrel
