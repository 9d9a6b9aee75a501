#pragma once
// The connect-tools page: which of the account's mail and calendar services the agent can use
// (each with a "Connect" button that opens the service's connect page in the browser), the
// Telegram entry (pairing starts here too), and a progress line while the status is asked.
// When built it asks the account service once for the integration status and then for the
// Telegram status; nothing refreshes it afterwards.

#include <QWidget>

#include <array>

class QLabel;

namespace vantrel {

class OnboardingConnectedServices;
class OnboardingTelegramBlock;

namespace OnboardingServiceRows {
class IntegrationRow;
}

class OnboardingConnectToolsPage : public QWidget
{
    Q_OBJECT
public:
    struct Service
    {
        const char *title;
        const char *subtitle;
        const char *symbol;
        const char *connectPath;
    };
    // Gmail, Google Calendar, Outlook Mail, Outlook Calendar.
    static const std::array<Service, 4> &services();

    // `startChecks`: ask the service at once (the page was just placed in the page row).
    explicit OnboardingConnectToolsPage(
        OnboardingConnectedServices &model, bool startChecks = true, QWidget *parent = nullptr);

    OnboardingServiceRows::IntegrationRow *row(int index) const { return m_rows.at(std::size_t(index)); }
    OnboardingTelegramBlock *telegram() const { return m_telegram; }
    QWidget *progressLine() const { return m_progress; }

private:
    void sync();

    OnboardingConnectedServices &m_model;
    std::array<OnboardingServiceRows::IntegrationRow *, 4> m_rows {};
    OnboardingTelegramBlock *m_telegram;
    QWidget *m_progress;
};

} // namespace vantrel
