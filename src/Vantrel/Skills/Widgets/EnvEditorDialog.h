#pragma once
// The sheet in which the user types one environment value or a skill's API key: a masked
// field, Cancel, and Save (offered only for text that is not blank). Save reports the value
// exactly as typed and closes; Cancel and any other way of closing report nothing. The typed
// value is never kept. Opened with open(), never exec().

#include "Vantrel/Skills/SkillRowModel.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace vantrel {

class EnvEditorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EnvEditorDialog(EnvEditorState editor, QWidget *parent = nullptr);

    const EnvEditorState &editor() const { return m_editor; }
    QLineEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void saved(const QString &value);

private:
    EnvEditorState m_editor;
    QLineEdit *m_field;
    QPushButton *m_save;
    QPushButton *m_cancel;
};

} // namespace vantrel
