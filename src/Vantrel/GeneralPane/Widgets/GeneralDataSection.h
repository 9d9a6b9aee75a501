#pragma once
// The General pane's "Your Data" section: exporting every conversation into one file, and for a
// signed-in user deleting the account behind a confirmation alert. Both run in the pane's
// model; this shows their status lines. Main thread only.

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vantrel {

class GeneralSettingsModel;

class GeneralDataSection : public QWidget
{
    Q_OBJECT
public:
    GeneralDataSection(GeneralSettingsModel *model, QWidget *parent);

    QPushButton *exportButton() const { return m_exportButton; }
    QLabel *exportStatusLabel() const { return m_exportStatus; }
    QLabel *deleteStatusLabel() const { return m_deleteStatus; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    // The deletion alert, opened with open(); its "Delete Account" starts the deletion.
    void showDeleteConfirmation();
    QWidget *deleteConfirmation() const { return m_deleteAlert; }

private:
    void refreshData();
    void startExport();

    GeneralSettingsModel *m_model;
    QPushButton *m_exportButton = nullptr;
    QLabel *m_exportStatus = nullptr;
    QWidget *m_deleteBox = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QLabel *m_deleteStatus = nullptr;
    QPointer<QWidget> m_deleteAlert;
};

} // namespace vantrel
