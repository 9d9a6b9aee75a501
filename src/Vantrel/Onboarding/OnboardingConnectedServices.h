#pragma once
// What the onboarding window knows about the account's connected services, shared by the
// connect-tools page and the ready page: the integration flags of the account web service
// (asked with agent id "gateway"), the Telegram link (status check, pairing link, and the poll
// that waits for the link to go through), and the account web service's pages that the pages
// open in the browser.
//
// One instance lives as long as the onboarding window's view. Requests carry the signed-in
// user's ID token as a bearer token, and only to the account web service's own address (https,
// or plain http to a loopback host for the development service), never following a redirect.
// Links opened in the browser must be https, Telegram's own "tg:" links, or http to a loopback
// host; anything else is refused and logged. Reply bodies are never logged above debug level.
//
// The poll asks the service every `pollInterval` whether Telegram is connected, at most
// `pollAttempts` times. It ends on success, when a newer link replaces it, when stopPolling()
// is called (the view goes) or when the object goes. When it ends without a connection, the
// link is dropped and the pairing error says the link expired, so the user can ask again.
//
// Main thread only. Every outcome ends in the state below and `changed()`.

#include "Vantrel/Account/AccountEndpoints.h"
#include "Vantrel/Usage/IntegrationConnectionStatus.h"
#include "VantrelKit/Async/CancellationToken.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {

class OnboardingConnectedServices : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // The account ID token (renewed when needed); none when signed out.
        std::function<QCoro::Task<std::optional<QString>>()> freshToken;
        // Whether an account is signed in; signed out, the status checks look up no token (there
        // is none to find) and say nothing is wrong. None: the token lookup alone decides.
        std::function<bool()> isSignedIn;
        // The account web service and web site addresses.
        std::function<AccountEndpoints()> endpoints;
        // Opens an address in the default browser (or Telegram); only called with openable ones.
        std::function<bool(const QUrl &)> openUrl;
        std::chrono::milliseconds pollInterval { 3000 };
        int pollAttempts = 200;
        std::chrono::milliseconds requestLimit { 60000 };
    };

    // Which of its three faces the Telegram block shows.
    enum class TelegramBlock { connectButton, qrPairing, connected };

    static inline const QString notSignedInError = QStringLiteral("Not signed in. Please sign in first.");
    static inline const QString networkError = QStringLiteral("Network error. Check your connection.");
    static inline const QString pairingFailedError = QStringLiteral("Failed to generate pairing link. Try again.");
    static inline const QString pairingExpiredError = QStringLiteral("Pairing link expired. Try again.");

    explicit OnboardingConnectedServices(Dependencies dependencies, QObject *parent = nullptr);
    ~OnboardingConnectedServices() override;

    const IntegrationConnectionStatus &integrationsStatus() const { return m_integrations; }
    bool integrationsLoading() const { return m_integrationsLoading > 0; }
    bool telegramConnected() const { return m_telegramConnected; }
    const std::optional<QString> &telegramUsername() const { return m_telegramUsername; }
    const std::optional<QString> &telegramPairingLink() const { return m_pairingLink; }
    bool telegramPairingLoading() const { return m_pairingLoading; }
    const std::optional<QString> &telegramPairingError() const { return m_pairingError; }
    TelegramBlock telegramBlock() const;
    // "@name" when a user name is known, else "Connected".
    QString telegramConnectedSubtitle() const;
    bool isPolling() const { return m_polling; }
    // Status requests the current poll has made so far.
    int pollAttemptsMade() const { return m_pollAttemptsMade; }

    // Asks the service which integrations are connected ("agentId=gateway", no retry on 401).
    // A reported Telegram connection sets `telegramConnected`; a missing one never clears it.
    QCoro::Task<void> fetchIntegrationsStatus();
    // One Telegram status request; its answer sets both the connection and the user name.
    QCoro::Task<void> checkTelegramStatus();
    // Asks for a pairing link; a link starts the poll (after stopping an older one).
    QCoro::Task<void> startTelegramPairing();
    // Ends a running poll (the onboarding view goes).
    void stopPolling();

    // The account web service's base followed by `path` ("/connect?service=gmail").
    QUrl serviceUrl(const QString &path) const;
    // The web dashboard: the account web site's "/studio".
    QUrl dashboardUrl() const;
    // The web site's host, as the dashboard row names it ("vantrel.ai").
    QString dashboardDomain() const;
    // Each opens its address when it is openable; false when nothing was opened.
    bool openServicePath(const QString &path);
    bool openDashboard();
    bool openPairingLink();

    // https, Telegram's "tg:" scheme, or http to a loopback host.
    static bool isOpenable(const QUrl &url);
    // https, or http to a loopback host: where the bearer token may go.
    static bool mayCarryToken(const QUrl &url);
    // At most 200 characters of a reply body, control characters replaced by spaces.
    static QString logExcerpt(const QByteArray &body);

Q_SIGNALS:
    void changed();

private:
    bool signedIn() const;
    enum class StatusAnswer { none, notConnected, connected };
    struct TelegramStatus
    {
        bool sent = false;
        bool transportFailed = false;
        int status = 0;
        QByteArray body;
    };
    QCoro::Task<TelegramStatus> requestTelegramStatus(QString token);
    QCoro::Task<void> pollTelegramStatus(quint64 generation);
    // Wakes a poll's wait between attempts after the generation moved on, so it ends now
    // rather than at its next attempt (or after its owner is gone).
    void wakePollWaits();
    bool open(const QUrl &url, const char *what);
    AccountEndpoints endpoints() const;

    Dependencies m_deps;
    QNetworkAccessManager *m_network;
    IntegrationConnectionStatus m_integrations;
    int m_integrationsLoading = 0;
    bool m_telegramConnected = false;
    std::optional<QString> m_telegramUsername;
    std::optional<QString> m_pairingLink;
    bool m_pairingLoading = false;
    std::optional<QString> m_pairingError;
    // Each new poll (and each stop) moves it on; a poll whose generation is old ends.
    quint64 m_pollGeneration = 0;
    CancellationToken m_pollWake;
    bool m_polling = false;
    int m_pollAttemptsMade = 0;
};

} // namespace vantrel
