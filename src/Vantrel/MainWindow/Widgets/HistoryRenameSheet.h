#pragma once
// The sheet that renames a conversation: a name field filled with the current title, Cancel
// (Escape) and Save (Return), Save only while the name is not blank. Opened with open(); an
// accepted sheet reports the name as typed (the caller trims it).

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace vantrel {

class HistoryRenameSheet : public QDialog
{
    Q_OBJECT
public:
    HistoryRenameSheet(QString key, const QString &currentTitle, QWidget *parent);
    ~HistoryRenameSheet() override;

    const QString &key() const { return m_key; }
    QLineEdit *nameField() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void renameRequested(const QString &key, const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateSave();

    QString m_key;
    QLineEdit *m_field = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace vantrel
