#pragma once
// The conversation of the main window's chat tab: a toolbar (clear, sessions, export) over the
// chat view of the window's chat model. The composer's microphone toggles the dictation engine,
// whose transcripts replace the composer's text.

#include <QPointer>
#include <QWidget>

#include <optional>

#include <QFileDialog>
#include <QMessageBox>
class QToolButton;

namespace vantrel {

class ChatSessionsSheet;
class ConversationShareLink;
class SharePickerMenu;
class VantrelChatView;
class VantrelMainViewModel;

class VantrelConversationView : public QWidget
{
    Q_OBJECT
public:
    explicit VantrelConversationView(VantrelMainViewModel &model, QWidget *parent = nullptr);
    ~VantrelConversationView() override;

    VantrelChatView *chatView() const { return m_chat; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *sessionsButton() const { return m_sessions; }
    QToolButton *exportButton() const { return m_export; }
    // Share: a link to the conversation on the clipboard ("Link copied!" for two seconds), or,
    // when the gateway cannot make one, the conversation's text in the share menu. Shown while
    // the conversation has messages.
    QToolButton *shareButton() const { return m_share; }
    ConversationShareLink *shareLink() const { return m_shareLink; }
    SharePickerMenu *sharePicker() const;

    // Export: nothing when the conversation has no text; else a save dialog (opened, not run)
    // proposing "vantrel-chat-export.txt". The dialog while it is open.
    void exportChatAsText();
    QFileDialog *exportDialog() const { return m_exportDialog; }
    // Writes the conversation's text to `path` (atomically); a failure is shown in a message box.
    bool saveExport(const QString &path);
    QMessageBox *errorBox() const { return m_errorBox; }
    // Writes `text` as UTF-8 to `path` through a temporary file; the failure's description.
    static std::optional<QString> writeTextFile(const QString &path, const QString &text);

    // The chat's sessions sheet (opened, not run); the sheet while it is open.
    void showSessions();
    ChatSessionsSheet *sessionsSheet() const;

    void toggleChatMic();
    bool isMicRecording() const { return m_micRecording; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setMicRecording(bool recording, const QString &language = QString());
    void updateShareButton();
    void shareChatAsText(const QString &text);

    VantrelMainViewModel &m_model;
    VantrelChatView *m_chat = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_sessions = nullptr;
    QToolButton *m_export = nullptr;
    QToolButton *m_share = nullptr;
    ConversationShareLink *m_shareLink = nullptr;
    QPointer<SharePickerMenu> m_sharePicker;
    QPointer<QFileDialog> m_exportDialog;
    QPointer<QMessageBox> m_errorBox;
    QPointer<ChatSessionsSheet> m_sessionsSheet;
    bool m_micRecording = false;
};

} // namespace vantrel
