#pragma once
// What the app does with a "vantrel" link: the one place where an outside link becomes an
// agent turn, so it carries the safety policy. Nothing runs while paused; very long messages
// are refused; a link with a valid key runs unattended; any other link needs the user's
// confirmation, at most one confirmation step per second and only for short messages.
//
// Links are handled one after another, whoever hands them over (second starts, canvas pages),
// and what they put in front of the user (notices, Run questions, a canvas page's mail link for
// the system's opener) passes one gate (LinkPromptGate): one at a time, the next no sooner than
// a second after the one before closed. A link waits while a prompt of the link before it is
// open; a prompt that comes sooner than the gate allows is logged instead of shown, and so is
// every link beyond `maxWaitingLinks` that would wait behind the one being handled.
//
// The persistent key lives in the keychain; keys are compared in constant time.

#include "Vantrel/Shell/LinkPromptGate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

struct AgentDeepLink;
template<typename T> class AsyncPromise;

// The agent turn a link asks for.
struct DeepLinkAgentTurn
{
    QString message;
    QString sessionKey;
    std::optional<QString> thinking;
    bool deliver = false;
    std::optional<QString> to;
    QString channel;
    std::optional<qint64> timeoutSeconds;
    QString idempotencyKey;
};

// Everything the handler reaches outside itself.
class DeepLinkEnvironment
{
public:
    virtual ~DeepLinkEnvironment() = default;
    virtual bool isPaused() = 0;
    virtual bool isLocalMode() = 0;
    // Makes the local gateway wanted; does not wait for it.
    virtual void activateLocalGateway() = 0;
    virtual QCoro::Task<QString> mainSessionKey(int timeoutMs) = 0;
    // (ok, error text)
    virtual QCoro::Task<std::pair<bool, QString>> sendAgent(DeepLinkAgentTurn turn) = 0;
    // Notices and questions; outside text is shown as plain text. Neither blocks: a notice is
    // shown and `closed` runs once when it is gone (answered, closed, or the app quitting); a
    // question is awaited.
    virtual void presentAlert(const QString &title, const QString &message, std::function<void()> closed) = 0;
    // True only when the user chose "Run".
    virtual QCoro::Task<bool> confirm(QString title, QString message) = 0;
    // Hands a link that is not the app's (a canvas page's "mailto:") to the system's opener.
    virtual void openExternally(const QUrl &url) = 0;
};

// Where the persistent key is kept.
class DeepLinkKeyStore
{
public:
    virtual ~DeepLinkKeyStore() = default;
    // Tasks: the keychain may wait for the user.
    virtual QCoro::Task<std::optional<QString>> load() = 0;
    virtual QCoro::Task<bool> save(QString key) = 0;
    // The keychain store of the app.
    static std::shared_ptr<DeepLinkKeyStore> keychain();
};

class DeepLinkHandler : public QObject
{
    Q_OBJECT
public:
    DeepLinkHandler(std::shared_ptr<DeepLinkEnvironment> environment, std::shared_ptr<DeepLinkKeyStore> keys,
        std::function<qint64()> nowMs = {}, QObject *parent = nullptr);
    ~DeepLinkHandler() override;

    static DeepLinkHandler &shared();

    QCoro::Task<void> handle(QUrl url);
    // A link as received (an argument, a second start's message), read strictly. One that cannot
    // be read, or asks for nothing this app does, is told to the user once and logged; nothing
    // of it runs.
    QCoro::Task<void> handleText(QString link);
    // A link of another kind that a canvas page opens, for the system's opener: in turn with
    // the app's own links and through the same gate.
    QCoro::Task<void> openExternally(QUrl url);
    // Longer links are refused unread; an agent message at its longest, percent-encoded, fits.
    static constexpr qsizetype maxLinkChars = 256 * 1024;
    // Links that may wait behind the one being handled (a confirmation may stay up for long);
    // more are dropped and logged.
    static constexpr int maxWaitingLinks = 100;
    // The shortest time between two prompts of links, counted from when the earlier one closed.
    static constexpr qint64 promptSpacingMs = LinkPromptGate::spacingMs;
    // What the notice shows of a link: its first characters, controls and format characters
    // replaced, an ellipsis where it was cut.
    static QString shownLink(const QString &link);

    // The persistent key, made and stored on first need. Calls made while one is reading or
    // storing it share that one's answer.
    QCoro::Task<QString> expectedKey();
    // A new key for each launch, never stored; canvas pages carry it.
    static const QString &canvasUnattendedKey();
    // 32 random bytes, URL-safe base64 without padding (43 characters).
    static QString generateRandomKey();
    // Equal lengths and bytes, without an early exit on the first difference.
    static bool keysMatch(const QString &given, const QString &expected);

private:
    // Runs `step` once the links handed over before it are done; drops it (logged as `what`)
    // when too many wait already.
    QCoro::Task<void> inTurn(std::function<QCoro::Task<void>()> step, QString what);
    QCoro::Task<void> handleTextInTurn(QString link);
    QCoro::Task<void> handleInTurn(QUrl url);
    QCoro::Task<void> tellUnreadable(QString link, QString logged, bool tooLong);
    // Shows a notice and waits until it is closed, when the gate lets it; logs it otherwise.
    QCoro::Task<void> notify(QString title, QString message);
    QCoro::Task<void> handleAgent(AgentDeepLink link, QUrl originalUrl);

    std::shared_ptr<DeepLinkEnvironment> m_environment;
    std::shared_ptr<DeepLinkKeyStore> m_keys;
    std::function<qint64()> m_nowMs;
    LinkPromptGate m_gate;
    quint64 m_links = 0; // links taken in turn so far
    quint64 m_linkInTurn = 0; // the number of the link being handled
    std::shared_ptr<AsyncPromise<bool>> m_lastTurn; // settled when the latest link is done
    int m_waiting = 0;
    std::optional<QString> m_sessionKey; // kept when the keychain refuses to store it
    std::shared_ptr<AsyncPromise<QString>> m_keyLookup; // the lookup in progress
};

} // namespace vantrel
