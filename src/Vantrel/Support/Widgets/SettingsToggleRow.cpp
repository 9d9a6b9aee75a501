#include "Vantrel/Support/Widgets/SettingsToggleRow.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vantrel {

SettingsToggleRow::SettingsToggleRow(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_box = new QCheckBox(title, this);
    layout->addWidget(m_box);
    m_subtitle = new QLabel(this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    QFont f = m_subtitle->font();
    f.setPointSizeF(f.pointSizeF() * 0.88);
    m_subtitle->setFont(f);
    // The palette's faint text colour, so it follows light and dark themes.
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_subtitle);
    setSubtitle(subtitle);
    connect(m_box, &QCheckBox::toggled, this, &SettingsToggleRow::toggled);
}

bool SettingsToggleRow::isChecked() const
{
    return m_box->isChecked();
}

void SettingsToggleRow::setChecked(bool on)
{
    const QSignalBlocker block(m_box);
    m_box->setChecked(on);
}

void SettingsToggleRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

PlainSettingsGroupBox::PlainSettingsGroupBox(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_title = new QLabel(title, this);
    styleTitle(m_title);
    layout->addWidget(m_title);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_content);
}

void PlainSettingsGroupBox::styleTitle(QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.88);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    label->setForegroundRole(QPalette::PlaceholderText);
}

} // namespace vantrel
