#include "Vantrel/Onboarding/Widgets/OnboardingConnectToolsPage.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/OnboardingConnectedServices.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingServiceRows.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "VantrelKit/Async/Detached.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// The status, then the Telegram status, bound to the model.
QCoro::Task<void> runStartChecks(QPointer<OnboardingConnectedServices> model)
{
    co_await model->fetchIntegrationsStatus();
    if (!model)
        co_return;
    co_await model->checkTelegramStatus();
}

} // namespace

const std::array<OnboardingConnectToolsPage::Service, 4> &OnboardingConnectToolsPage::services()
{
    static const std::array<Service, 4> list { {
        { "Gmail", "Search and send emails", "envelope.fill", "/connect?service=gmail" },
        { "Google Calendar", "Check and create events", "calendar", "/connect?service=calendar" },
        { "Outlook Mail", "Search and send emails", "envelope.open.fill", "/connect?service=outlook" },
        { "Outlook Calendar", "Check and create events", "calendar.badge.clock", "/connect?service=outlook-calendar" },
    } };
    return list;
}

OnboardingConnectToolsPage::OnboardingConnectToolsPage(
    OnboardingConnectedServices &model, bool startChecks, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_telegram(new OnboardingTelegramBlock(model, OnboardingTelegramBlock::Style::connectTools))
    , m_progress(new QWidget)
{
    setObjectName(QStringLiteral("OnboardingConnectToolsPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(16);
    column->addWidget(OnboardingChrome::pageTitle(QStringLiteral("Connect your tools")));
    column->addWidget(OnboardingChrome::pageSubtitle(
        QStringLiteral("Vantrel can read your email, check your calendar, and message you on Telegram.")));
    auto *card = new OnboardingCard(10, 14);
    for (std::size_t i = 0; i < services().size(); ++i) {
        const Service &service = services().at(i);
        const QString path = QString::fromLatin1(service.connectPath);
        m_rows.at(i) = new OnboardingServiceRows::IntegrationRow(QString::fromLatin1(service.title),
            QString::fromLatin1(service.subtitle), QString::fromLatin1(service.symbol),
            [this, path] { m_model.openServicePath(path); });
        card->column()->addWidget(m_rows.at(i));
        card->column()->addWidget(OnboardingChrome::divider());
    }
    card->column()->addWidget(m_telegram);
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 4, 0, 0);
    progress->setSpacing(8);
    auto *spinner = new BusySpinner(12);
    QPalette ink = spinner->palette();
    ink.setColor(QPalette::WindowText, VantrelTheme::textMuted());
    spinner->setPalette(ink);
    progress->addWidget(spinner);
    progress->addWidget(
        OnboardingChrome::label(QStringLiteral("Checking connected services…"), "caption", VantrelTheme::textMuted()));
    progress->addStretch(1);
    card->column()->addWidget(m_progress);
    column->addWidget(card);
    QLabel *footnote
        = OnboardingChrome::label(QStringLiteral("You can connect or disconnect these anytime in Settings."), "caption",
            VantrelTheme::textMuted());
    footnote->setContentsMargins(0, 4, 0, 0);
    footnote->setAlignment(Qt::AlignHCenter);
    column->addWidget(footnote);
    column->addStretch(1);
    connect(&m_model, &OnboardingConnectedServices::changed, this, &OnboardingConnectToolsPage::sync);
    sync();
    if (startChecks) {
        runDetached(runStartChecks(QPointer<OnboardingConnectedServices>(&m_model)),
            QStringLiteral("Onboarding: connected tools check"));
    }
}

void OnboardingConnectToolsPage::sync()
{
    const IntegrationConnectionStatus &status = m_model.integrationsStatus();
    const bool flags[] = { status.gmailConnected, status.calendarConnected, status.outlookMailConnected,
        status.outlookCalendarConnected };
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows.at(i)->setConnected(flags[i]);
    m_progress->setVisible(m_model.integrationsLoading());
}

} // namespace vantrel
