#include "Vantrel/Skills/Widgets/EnvEditorDialog.h"

#include "Vantrel/Sessions/Widgets/SystemTints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

EnvEditorDialog::EnvEditorDialog(EnvEditorState editor, QWidget *parent)
    : QDialog(parent)
    , m_editor(std::move(editor))
{
    setWindowTitle(m_editor.title());
    setModal(true);
    setFixedWidth(420);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *title = new QLabel(m_editor.title(), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    auto *skill = new QLabel(QStringLiteral("Skill: ") + m_editor.skillName, this);
    skill->setTextFormat(Qt::PlainText);
    skill->setWordWrap(true);
    QPalette secondary = skill->palette();
    secondary.setColor(QPalette::WindowText, SystemTints::secondary(palette()));
    skill->setPalette(secondary);
    column->addWidget(skill);

    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setPlaceholderText(m_editor.envKey);
    m_field->setAccessibleName(m_editor.envKey);
    column->addWidget(m_field);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    m_save->setEnabled(false);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    connect(m_field, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_save->setEnabled(EnvEditorState::canSave(text)); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QString value = m_field->text();
        if (!EnvEditorState::canSave(value))
            return;
        m_field->clear();
        Q_EMIT saved(value);
        accept();
    });
    // Whatever way the dialog closes, the typed value does not stay behind.
    connect(this, &QDialog::finished, m_field, &QLineEdit::clear);
}

} // namespace vantrel
