#include "Vantrel/GeneralPane/Widgets/GeneralDataSection.h"

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/GeneralPane/GeneralSettingsModel.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettingsParts.h"
#include "VantrelKit/Async/Detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

using namespace GeneralSettingsParts;

GeneralDataSection::GeneralDataSection(GeneralSettingsModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *section = this;
    auto *v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(sectionTitle(QStringLiteral("Your Data"), section));
    QHBoxLayout *h = nullptr;
    QWidget *exportRow = hrow(section, 10, &h);
    auto *exportButton = new QPushButton(QStringLiteral("Export All Conversations"), exportRow);
    m_exportButton = exportButton;
    exportButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(exportButton, &QPushButton::clicked, this, &GeneralDataSection::startExport);
    h->addWidget(exportButton);
    m_exportStatus = label(QString(), TextStyle::caption, exportRow, true);
    m_exportStatus->setWordWrap(true);
    h->addWidget(m_exportStatus, 1);
    // Keeps the button at the leading edge while there is no status line.
    h->addStretch(0);
    v->addWidget(exportRow);

    m_deleteBox = new QWidget(section);
    auto *d = new QVBoxLayout(m_deleteBox);
    d->setContentsMargins(0, 0, 0, 0);
    d->setSpacing(6);
    m_deleteButton = new QPushButton(QStringLiteral("Delete Account"), m_deleteBox);
    connect(m_deleteButton, &QPushButton::clicked, this, &GeneralDataSection::showDeleteConfirmation);
    d->addWidget(m_deleteButton, 0, Qt::AlignLeft);
    m_deleteStatus = label(QString(), TextStyle::caption, m_deleteBox, true);
    m_deleteStatus->setWordWrap(true);
    d->addWidget(m_deleteStatus);
    v->addWidget(m_deleteBox);

    if (AuthStore *auth = m_model->auth())
        connect(auth, &AuthStore::isSignedInChanged, this, &GeneralDataSection::refreshData);
    connect(m_model, &GeneralSettingsModel::exportStatusChanged, this, &GeneralDataSection::refreshData);
    connect(m_model, &GeneralSettingsModel::deleteStatusChanged, this, &GeneralDataSection::refreshData);
    refreshData();
}

void GeneralDataSection::startExport()
{
    runDetached(m_model->exportAllData(), QStringLiteral("General: export all data"));
}

void GeneralDataSection::showDeleteConfirmation()
{
    if (m_deleteAlert)
        return;
    auto *box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Delete your account?"), QString(), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Delete your account?"));
    box->setInformativeText(
        QStringLiteral("This will permanently delete your account and all your data. This cannot be undone."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    QPushButton *confirm = box->addButton(QStringLiteral("Delete Account"), QMessageBox::DestructiveRole);
    box->setDefaultButton(cancel);
    makeDestructive(confirm, box->palette());
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton *clicked) {
        if (clicked == confirm)
            runDetached(m_model->deleteAccount(), QStringLiteral("General: delete the account"));
    });
    m_deleteAlert = box;
    box->open();
}

void GeneralDataSection::refreshData()
{
    const auto &exportStatus = m_model->exportStatus();
    m_exportStatus->setVisible(exportStatus.has_value());
    m_exportStatus->setText(exportStatus.value_or(QString()));
    AuthStore *auth = m_model->auth();
    m_deleteBox->setVisible(auth && auth->isSignedIn());
    const auto &deleteStatus = m_model->deleteStatus();
    m_deleteStatus->setVisible(deleteStatus.has_value());
    m_deleteStatus->setText(deleteStatus.value_or(QString()));
}

} // namespace vantrel
