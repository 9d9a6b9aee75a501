#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"

#include "Vantrel/Support/Widgets/BusySpinner.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QStyle>

namespace vantrel {

SettingsRefreshButton::SettingsRefreshButton(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(QStringLiteral("Refresh"), this);
    m_button->setIcon(
        QIcon::fromTheme(QStringLiteral("view-refresh"), style()->standardIcon(QStyle::SP_BrowserReload)));
    m_button->setToolTip(QStringLiteral("Refresh"));
    m_spinner = new BusySpinner(16, this);
    m_spinner->setAccessibleName(QStringLiteral("Loading"));
    m_spinner->hide();
    layout->addWidget(m_button);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    connect(m_button, &QPushButton::clicked, this, &SettingsRefreshButton::triggered);
}

void SettingsRefreshButton::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    // Keep the keyboard focus in the pane when the button it was on goes away.
    const bool hadFocus = m_button->hasFocus();
    // Disabled as well as hidden, so nothing can press it while the pane is busy.
    m_button->setEnabled(!loading);
    m_button->setVisible(!loading);
    m_spinner->setVisible(loading);
    if (!loading && hadFocus)
        m_button->setFocus();
}

} // namespace vantrel
