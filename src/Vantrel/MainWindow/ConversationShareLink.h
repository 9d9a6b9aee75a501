#pragma once
// The conversation toolbar's share link: asks the gateway ("sync.share") for a link to the
// shown conversation and puts it on the clipboard, confirming it for two seconds. When the
// gateway cannot be asked or answers something unreadable, the conversation is offered as text
// instead (the share menu: copy or save). An answer without a link does nothing visible.
// Clicks while a request runs are ignored.

#include "VantrelProtocol/AnyCodable.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace vantrel {

class ConversationShareLink : public QObject
{
    Q_OBJECT
public:
    using Requester
        = std::function<QCoro::Task<QByteArray>(QString method, std::optional<protocol::AnyCodable::Object> params)>;

    static constexpr int requestTimeoutMs = 15000;

    struct Dependencies
    {
        // The app's gateway connection when empty.
        Requester request;
        // Puts text on the clipboard; the system clipboard when empty.
        std::function<void(const QString &)> copy;
        // How long "Link copied!" stays (tests shorten it).
        int confirmationMs = 2000;
    };

    explicit ConversationShareLink(Dependencies dependencies, QObject *parent = nullptr);
    // Over the app's gateway connection and the system clipboard.
    explicit ConversationShareLink(QObject *parent = nullptr);
    ~ConversationShareLink() override;

    bool isSharing() const { return m_sharing; }
    bool showShareConfirmation() const { return m_confirming; }

    // Asks for a link to `sessionKey`; `conversationText` is what the fallback offers.
    void share(const QString &sessionKey, const QString &conversationText);

    // The link of a "sync.share" answer: none when it has no (or a null) "shareUrl"; throws
    // nothing, an answer that does not decode gives std::nullopt in `decoded`.
    struct Answer
    {
        bool decoded = false;
        std::optional<QString> shareUrl;
    };
    static Answer decodeAnswer(const QByteArray &payload);

Q_SIGNALS:
    void stateChanged();
    // The gateway could not make a link: offer the text (never sent with an empty text).
    void fallbackRequested(const QString &text);
    void linkCopied(const QString &link);

private:
    QCoro::Task<void> run(QString sessionKey, QString conversationText);
    void setSharing(bool sharing);
    void setConfirming(bool confirming);

    Dependencies m_deps;
    bool m_sharing = false;
    bool m_confirming = false;
};

} // namespace vantrel
