#include "Vantrel/Shell/Widgets/DesktopShortcutNoteView.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QFont smaller(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 0.88);
    return font;
}

} // namespace

DesktopShortcutNoteView::DesktopShortcutNoteView(bool showText, QWidget *parent)
    : QWidget(parent)
    , m_showText(showText)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(smaller(m_text->font()));
    // The palette's faint text colour, as the settings' explanations.
    m_text->setForegroundRole(QPalette::PlaceholderText);
    m_text->setVisible(false);
    layout->addWidget(m_text);
    // One row per command, the fields lined up after the longest label.
    m_commands = new QGridLayout;
    m_commands->setContentsMargins(0, 0, 0, 0);
    m_commands->setHorizontalSpacing(8);
    m_commands->setVerticalSpacing(6);
    m_commands->setColumnStretch(1, 1);
    layout->addLayout(m_commands);
}

void DesktopShortcutNoteView::setNote(const DesktopShortcutTexts::Note &note)
{
    m_text->setText(note.text);
    m_text->setVisible(m_showText && !note.text.isEmpty());
    while (QLayoutItem *item = m_commands->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_fields.clear();
    m_copies.clear();
    int row = 0;
    for (const DesktopShortcutTexts::Command &command : note.commands) {
        auto *label = new QLabel(command.label, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(smaller(label->font()));
        m_commands->addWidget(label, row, 0);
        auto *field = new QLineEdit(command.command, this);
        field->setReadOnly(true);
        field->setFont(smaller(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
        field->setAccessibleName(command.label);
        field->setCursorPosition(0);
        m_commands->addWidget(field, row, 1);
        auto *copy = new QPushButton(QStringLiteral("Copy"), this);
        copy->setAccessibleName(QStringLiteral("Copy the command: ") + command.label);
        connect(copy, &QPushButton::clicked, this, [text = command.command] {
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        });
        m_commands->addWidget(copy, row, 2);
        m_fields.append(field);
        m_copies.append(copy);
        ++row;
    }
    setVisible((m_showText && !note.text.isEmpty()) || !note.commands.isEmpty());
}

} // namespace vantrel
