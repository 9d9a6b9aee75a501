#include "Vantrel/MainWindow/Widgets/HistoryRenameSheet.h"

#include "Vantrel/MainWindow/VantrelHistoryTitles.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/TextScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

HistoryRenameSheet::HistoryRenameSheet(QString key, const QString &currentTitle, QWidget *parent)
    : QDialog(parent)
    , m_key(std::move(key))
{
    setObjectName(QStringLiteral("historyRenameSheet"));
    setWindowTitle(QStringLiteral("Rename Conversation"));
    setWindowModality(Qt::WindowModal);
    setPalette(VantrelTheme::palette());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *heading = new QLabel(QStringLiteral("Rename Conversation"), this);
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(TextScale::pixels(15));
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    QPalette headingPalette = heading->palette();
    headingPalette.setColor(QPalette::WindowText, VantrelTheme::textPrimary());
    heading->setPalette(headingPalette);
    layout->addWidget(heading);

    m_field = new QLineEdit(currentTitle, this);
    m_field->setObjectName(QStringLiteral("renameField"));
    m_field->setPlaceholderText(QStringLiteral("Conversation name"));
    QFont fieldFont = m_field->font();
    fieldFont.setPixelSize(TextScale::pixels(14));
    m_field->setFont(fieldFont);
    m_field->selectAll();
    layout->addWidget(m_field);

    auto *buttons = new QHBoxLayout();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    // Its made width, wider where a larger desktop font needs it for the heading.
    setFixedWidth(std::max(300, layout->totalMinimumSize().width()));

    // Escape rejects the dialog by itself.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_save->isEnabled())
            return;
        const QString name = m_field->text();
        accept();
        Q_EMIT renameRequested(m_key, name);
    });
    connect(m_field, &QLineEdit::textChanged, this, &HistoryRenameSheet::updateSave);
    updateSave();
}

HistoryRenameSheet::~HistoryRenameSheet() = default;

void HistoryRenameSheet::updateSave()
{
    m_save->setEnabled(!VantrelHistoryTitles::trimmed(m_field->text()).isEmpty());
}

void HistoryRenameSheet::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), VantrelTheme::bgCard());
}

} // namespace vantrel
