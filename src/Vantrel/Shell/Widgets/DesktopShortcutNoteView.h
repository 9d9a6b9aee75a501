#pragma once
// Shows a note about the app's global keys on a Wayland session: optionally its text, and each
// command to bind in the desktop's keyboard settings as a read-only field the user can select,
// with a button that copies it. Plain text throughout.

#include "Vantrel/Shell/DesktopShortcutTexts.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QGridLayout;

namespace vantrel {

class DesktopShortcutNoteView : public QWidget
{
    Q_OBJECT
public:
    // `showText` false: the commands only (the owner shows the text elsewhere).
    explicit DesktopShortcutNoteView(bool showText, QWidget *parent = nullptr);

    void setNote(const DesktopShortcutTexts::Note &note);

    QLabel *textLabel() const { return m_text; }
    QList<QLineEdit *> commandFields() const { return m_fields; }
    QList<QPushButton *> copyButtons() const { return m_copies; }

private:
    bool m_showText;
    QLabel *m_text;
    QGridLayout *m_commands;
    QList<QLineEdit *> m_fields;
    QList<QPushButton *> m_copies;
};

} // namespace vantrel
