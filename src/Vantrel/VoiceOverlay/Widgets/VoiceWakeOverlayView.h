#pragma once
// The content of the voice transcript panel: a card with the transcript (read-only, editable,
// or a listening prompt while push-to-talk has heard nothing yet), a send button that doubles
// as the microphone level meter and turns into a check mark while sending, and a small close
// button over the card's top-left corner. It holds no session logic: it shows the controller's
// model and turns every user action into one controller call.

#include "Vantrel/VoiceOverlay/VoiceWakeOverlayController.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QVariantAnimation;

namespace vantrel {

class TranscriptTextView;
class VibrantLabelView;

// The send button: a level meter under a paper plane that becomes a check mark while sending.
class VoiceOverlaySendButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VoiceOverlaySendButton(QWidget *parent = nullptr);
    void setLevel(double level);
    void setSending(bool sending);
    double shownLevel() const { return m_shownLevel; }
    bool isSending() const { return m_sending; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_level = 0;
    double m_shownLevel = 0;
    bool m_sending = false;
    double m_sendProgress = 0; // 0: paper plane, 1: check mark
    QVariantAnimation *m_levelAnimation = nullptr;
    QVariantAnimation *m_sendAnimation = nullptr;
};

// The round close button; 34 × 34 of hover and hit area around a 22 px circle.
class VoiceOverlayCloseButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VoiceOverlayCloseButton(QWidget *parent = nullptr);
    std::function<void(bool)> onHover;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

class VoiceWakeOverlayView : public QWidget
{
    Q_OBJECT
public:
    explicit VoiceWakeOverlayView(VoiceWakeOverlayController &controller, QWidget *parent = nullptr);

    // "Listening… Speak now." for a push-to-talk session that has heard nothing yet.
    static std::optional<QString> listeningPrompt(
        std::optional<VoiceWakeOverlayController::Source> source, const QString &text, bool isFinal);

    enum class Area { editing, placeholder, display };
    Area area() const;
    bool isCloseShown() const;
    TranscriptTextView *textView() const { return m_textView; }
    VibrantLabelView *label() const { return m_label; }
    VoiceOverlaySendButton *sendButton() const { return m_send; }
    VoiceOverlayCloseButton *closeButton() const { return m_close; }
    QWidget *placeholder() const { return m_placeholder; }
    // The card reports the pointer over it (tests and shots set it).
    void setHovering(bool hovering);

Q_SIGNALS:
    // Editing wants keyboard focus (true) or gives it back (false); the window grants it.
    void focusWanted(bool wanted);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void sync();
    void tapTranscript();
    void updateFocusState(bool visible, bool editing);
    void updateClose();
    void applyPalette();

    VoiceWakeOverlayController &m_controller;
    QWidget *m_card = nullptr;
    QStackedWidget *m_stack = nullptr;
    TranscriptTextView *m_textView = nullptr;
    QWidget *m_placeholder = nullptr;
    QLabel *m_micIcon = nullptr;
    QLabel *m_promptLabel = nullptr;
    VibrantLabelView *m_label = nullptr;
    VoiceOverlaySendButton *m_send = nullptr;
    VoiceOverlayCloseButton *m_close = nullptr;
    bool m_textFocused = false;
    bool m_isHovering = false;
    bool m_closeHovering = false;
    bool m_lastVisible = false;
    bool m_lastEditing = false;
};

} // namespace vantrel
