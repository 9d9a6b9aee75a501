#pragma once
// The transcript views of the voice overlay: the editable TranscriptTextView and the read-only
// VibrantLabelView. Both show text as plain text only, in the overlay's 13 px font, with the
// same insets (2 px across, 6 px down) as the overlay's measuring, so the panel's height fits.

#include "Vantrel/VoiceWake/VoiceOverlayText.h"

#include <QLabel>
#include <QTextEdit>

#include <functional>
#include <optional>

namespace vantrel {

// Return sends, Shift+Return inserts a line break, Ctrl+Return sends, Return while an input
// method composes commits the composition, Escape is reported and not typed.
class TranscriptTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit TranscriptTextView(QWidget *parent = nullptr);

    std::function<void()> onSend;
    std::function<void()> onBeginEditing;
    std::function<void()> onEndEditing;
    std::function<void()> onEscape;
    // The user's typing (never a programmatic replacement).
    std::function<void(const QString &)> onTextChanged;

    // Shows `attributed` unless the user is editing (focus) or it is shown already.
    void setAttributed(const VoiceOverlayText &attributed);
    bool isComposing() const { return m_composing; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void send();

    std::optional<VoiceOverlayText> m_shown;
    bool m_programmatic = false;
    bool m_composing = false;
};

// The whole transcript in the label colour; a click reports through onTap and never focuses.
class VibrantLabelView : public QLabel
{
    Q_OBJECT
public:
    explicit VibrantLabelView(QWidget *parent = nullptr);

    std::function<void()> onTap;
    void setAttributed(const VoiceOverlayText &attributed);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace vantrel
