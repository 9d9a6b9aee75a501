#include "VoiceOverlayTextViews.h"

#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/VoiceOverlay/VoiceWakeOverlayController.h"

#include <QKeyEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>

namespace vantrel {

namespace {

QColor roleColor(const QPalette &palette, VoiceOverlayText::Role role)
{
    return role == VoiceOverlayText::Role::tertiary ? ReadableColors::faded(palette, 0.45)
                                                    : palette.color(QPalette::WindowText);
}

} // namespace

TranscriptTextView::TranscriptTextView(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    // No background of its own: the card shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setFont(VoiceWakeOverlayController::transcriptFont());
    document()->setDocumentMargin(0);
    setViewportMargins(2, 6, 2, 6);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setMinimumHeight(32);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_programmatic || !hasFocus())
            return;
        if (onTextChanged)
            onTextChanged(toPlainText());
    });
}

void TranscriptTextView::setAttributed(const VoiceOverlayText &attributed)
{
    if (hasFocus())
        return; // what the user is editing is never overwritten
    if (m_shown == attributed)
        return;
    m_programmatic = true;
    clear();
    QTextCursor cursor(document());
    for (const VoiceOverlayText::Run &run : attributed.runs) {
        QTextCharFormat format;
        format.setForeground(roleColor(palette(), run.role));
        cursor.insertText(run.text, format);
    }
    // Typed text looks like a final transcript.
    QTextCharFormat typing;
    typing.setForeground(roleColor(palette(), VoiceOverlayText::Role::label));
    setCurrentCharFormat(typing);
    m_programmatic = false;
    m_shown = attributed;
}

void TranscriptTextView::send()
{
    // Sending ends the edit first.
    clearFocus();
    if (onSend)
        onSend();
}

void TranscriptTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (onEscape)
            onEscape();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_composing) {
            QTextEdit::keyPressEvent(event);
            return;
        }
        const auto modifiers = event->modifiers();
        if (modifiers.testFlag(Qt::ControlModifier)) {
            send();
        } else if (modifiers.testFlag(Qt::ShiftModifier)) {
            textCursor().insertText(QStringLiteral("\n"));
        } else {
            send();
        }
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TranscriptTextView::inputMethodEvent(QInputMethodEvent *event)
{
    QTextEdit::inputMethodEvent(event);
    m_composing = !event->preeditString().isEmpty();
}

void TranscriptTextView::focusInEvent(QFocusEvent *event)
{
    if (onBeginEditing)
        onBeginEditing();
    QTextEdit::focusInEvent(event);
}

void TranscriptTextView::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    m_shown.reset(); // the user's text is on show now; the next model text replaces it
    if (onEndEditing)
        onEndEditing();
}

VibrantLabelView::VibrantLabelView(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFont(VoiceWakeOverlayController::transcriptFont());
    setContentsMargins(2, 6, 2, 6);
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(32);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    setCursor(Qt::IBeamCursor);
}

void VibrantLabelView::setAttributed(const VoiceOverlayText &attributed)
{
    // The read-only transcript is all in the label colour; only the editor dims the tail.
    if (text() != attributed.plainText())
        setText(attributed.plainText());
}

void VibrantLabelView::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    if (onTap)
        onTap();
}

} // namespace vantrel
