// The WhatsApp link and the channel logouts of the channels store.

#include "Vantrel/Channels/ChannelsStore.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include <QTimer>

namespace vantrel {

using protocol::AnyCodable;

namespace {

struct WhatsAppLoginStartResult
{
    std::optional<QString> qrDataUrl;
    QString message;
    VANTREL_RECORD(WhatsAppLoginStartResult, VANTREL_FIELD("qrDataUrl", qrDataUrl), VANTREL_FIELD("message", message))
};

struct WhatsAppLoginWaitResult
{
    bool connected = false;
    QString message;
    VANTREL_RECORD(WhatsAppLoginWaitResult, VANTREL_FIELD("connected", connected), VANTREL_FIELD("message", message))
};

struct ChannelLogoutResult
{
    std::optional<QString> channel;
    std::optional<QString> accountId;
    bool cleared = false;
    std::optional<bool> envToken;
    VANTREL_RECORD(ChannelLogoutResult, VANTREL_FIELD("channel", channel), VANTREL_FIELD("accountId", accountId),
        VANTREL_FIELD("cleared", cleared), VANTREL_FIELD("envToken", envToken))
};

// One request decoded as T; the failure, described for the user, otherwise.
template<typename T> struct Outcome
{
    std::optional<T> value;
    QString error;
};

template<typename T>
QCoro::Task<Outcome<T>> requestAs(
    GatewayConnection *connection, QString method, AnyCodable::Object params, int timeoutMs)
{
    Outcome<T> outcome;
    try {
        const QByteArray payload
            = co_await connection->request(method, std::move(params), std::optional<double>(timeoutMs));
        outcome.value = GatewayConnection::decodePayload<T>(method, payload);
    } catch (...) {
        outcome.error = GatewayErrors::describe(std::current_exception());
    }
    co_return outcome;
}

} // namespace

QCoro::Task<void> ChannelsStore::startWhatsAppLogin(bool force, bool autoWait)
{
    if (m_whatsappBusy)
        co_return;
    setWhatsappBusy(true);
    const auto alive = m_alive;
    // The gateway gets 5 s less than the app waits.
    const QString method = QStringLiteral("web.login.start");
    AnyCodable::Object params { { QStringLiteral("force"), force }, { QStringLiteral("timeoutMs"), qint64(30000) } };
    const Outcome<WhatsAppLoginStartResult> outcome
        = co_await requestAs<WhatsAppLoginStartResult>(m_deps.connection, method, std::move(params), 35000);
    if (!*alive)
        co_return;
    bool waitDue = false;
    if (outcome.value) {
        setWhatsappLoginMessage(outcome.value->message);
        setWhatsappLoginQrDataUrl(outcome.value->qrDataUrl);
        setWhatsappLoginConnected(std::nullopt);
        waitDue = autoWait && outcome.value->qrDataUrl.has_value();
    } else {
        setWhatsappLoginMessage(outcome.error);
        setWhatsappLoginQrDataUrl(std::nullopt);
        setWhatsappLoginConnected(std::nullopt);
    }
    co_await refresh(true);
    if (!*alive)
        co_return;
    // Posted, so that the wait starts only after this has lowered the busy flag below.
    if (waitDue)
        QTimer::singleShot(0, this, [this] {
            runDetached(waitWhatsAppLogin(loginWaitTimeoutMs), QStringLiteral("Channels: wait for the WhatsApp login"));
        });
    setWhatsappBusy(false);
}

QCoro::Task<void> ChannelsStore::waitWhatsAppLogin(int timeoutMs)
{
    if (m_whatsappBusy)
        co_return;
    setWhatsappBusy(true);
    const auto alive = m_alive;
    const QString method = QStringLiteral("web.login.wait");
    AnyCodable::Object params { { QStringLiteral("timeoutMs"), qint64(timeoutMs) } };
    const Outcome<WhatsAppLoginWaitResult> outcome
        = co_await requestAs<WhatsAppLoginWaitResult>(m_deps.connection, method, std::move(params), timeoutMs + 5000);
    if (!*alive)
        co_return;
    if (outcome.value) {
        setWhatsappLoginMessage(outcome.value->message);
        setWhatsappLoginConnected(outcome.value->connected);
        if (outcome.value->connected)
            setWhatsappLoginQrDataUrl(std::nullopt);
    } else {
        setWhatsappLoginMessage(outcome.error);
    }
    co_await refresh(true);
    if (!*alive)
        co_return;
    setWhatsappBusy(false);
}

QCoro::Task<void> ChannelsStore::logoutWhatsApp()
{
    if (m_whatsappBusy)
        co_return;
    setWhatsappBusy(true);
    const auto alive = m_alive;
    const QString method = QStringLiteral("channels.logout");
    AnyCodable::Object params { { QStringLiteral("channel"), QStringLiteral("whatsapp") } };
    const QString loggedOutText = QStringLiteral("Logged out and cleared credentials.");
    const QString noSessionText = QStringLiteral("No WhatsApp session found.");
    const Outcome<ChannelLogoutResult> outcome
        = co_await requestAs<ChannelLogoutResult>(m_deps.connection, method, std::move(params), 15000);
    if (!*alive)
        co_return;
    if (outcome.value) {
        setWhatsappLoginMessage(outcome.value->cleared ? loggedOutText : noSessionText);
        setWhatsappLoginQrDataUrl(std::nullopt);
    } else {
        setWhatsappLoginMessage(outcome.error);
    }
    co_await refresh(true);
    if (!*alive)
        co_return;
    setWhatsappBusy(false);
}

QCoro::Task<void> ChannelsStore::logoutTelegram()
{
    if (m_telegramBusy)
        co_return;
    setTelegramBusy(true);
    const auto alive = m_alive;
    const QString method = QStringLiteral("channels.logout");
    AnyCodable::Object params { { QStringLiteral("channel"), QStringLiteral("telegram") } };
    const QString envTokenText = QStringLiteral("Telegram token still set via env; config cleared.");
    const QString clearedText = QStringLiteral("Telegram token cleared.");
    const QString noTokenText = QStringLiteral("No Telegram token configured.");
    const Outcome<ChannelLogoutResult> outcome
        = co_await requestAs<ChannelLogoutResult>(m_deps.connection, method, std::move(params), 15000);
    if (!*alive)
        co_return;
    if (outcome.value) {
        if (outcome.value->envToken.value_or(false))
            setConfigStatus(envTokenText);
        else if (outcome.value->cleared)
            setConfigStatus(clearedText);
        else
            setConfigStatus(noTokenText);
        // The gateway changed its configuration: reload it, keeping a draft with unsaved edits.
        co_await loadConfig(DraftPolicy::keepUnsavedEdits);
        if (!*alive)
            co_return;
    } else {
        setConfigStatus(outcome.error);
    }
    co_await refresh(true);
    if (!*alive)
        co_return;
    setTelegramBusy(false);
}

} // namespace vantrel
