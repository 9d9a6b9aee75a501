#include "Vantrel/MainWindow/ConversationShareLink.h"

#include "Vantrel/Connection/GatewayConnection.h"

#include "VantrelProtocol/Json.h"

#include "VantrelKit/Async/Detached.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace vantrel {

using protocol::AnyCodable;

ConversationShareLink::ConversationShareLink(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.request)
        m_deps.request = [](QString method, std::optional<AnyCodable::Object> params) -> QCoro::Task<QByteArray> {
            return GatewayConnection::shared().request(
                std::move(method), std::move(params), std::optional<double>(requestTimeoutMs));
        };
    if (!m_deps.copy)
        m_deps.copy = [](const QString &text) {
            if (QClipboard *clipboard = QGuiApplication::clipboard()) {
                clipboard->clear();
                clipboard->setText(text);
            }
        };
}

ConversationShareLink::ConversationShareLink(QObject *parent)
    : ConversationShareLink(Dependencies {}, parent)
{
}

ConversationShareLink::~ConversationShareLink() = default;

void ConversationShareLink::share(const QString &sessionKey, const QString &conversationText)
{
    if (m_sharing)
        return;
    setSharing(true);
    runDetached(run(sessionKey, conversationText), QStringLiteral("Share: make a conversation link"));
}

ConversationShareLink::Answer ConversationShareLink::decodeAnswer(const QByteArray &payload)
{
    Answer answer;
    const std::optional<AnyCodable> value
        = protocol::decodeJson<AnyCodable>(payload.isEmpty() ? QByteArrayView("null") : QByteArrayView(payload));
    if (!value || !value->isObject())
        return answer;
    const AnyCodable *url = value->find(QStringLiteral("shareUrl"));
    if (url && !url->isNull() && !url->isString())
        return answer;
    answer.decoded = true;
    if (url && url->isString())
        answer.shareUrl = url->asString();
    return answer;
}

QCoro::Task<void> ConversationShareLink::run(QString sessionKey, QString conversationText)
{
    QPointer<ConversationShareLink> self(this);
    auto request = m_deps.request;
    std::optional<QByteArray> payload;
    try {
        AnyCodable::Object params { { QStringLiteral("sessionKey"), AnyCodable(sessionKey) } };
        payload = co_await request(QStringLiteral("sync.share"), std::move(params));
    } catch (...) {
        // Any failure offers the text instead.
    }
    if (!self)
        co_return;
    const Answer answer = payload ? decodeAnswer(*payload) : Answer {};
    if (!answer.decoded) {
        if (!conversationText.isEmpty())
            Q_EMIT fallbackRequested(conversationText);
    } else if (answer.shareUrl) {
        m_deps.copy(*answer.shareUrl);
        setConfirming(true);
        // Every success schedules its own reset, as the button's confirmation is a moment only.
        QTimer::singleShot(m_deps.confirmationMs, this, [this] { setConfirming(false); });
        Q_EMIT linkCopied(*answer.shareUrl);
    }
    setSharing(false);
}

void ConversationShareLink::setSharing(bool sharing)
{
    if (m_sharing == sharing)
        return;
    m_sharing = sharing;
    Q_EMIT stateChanged();
}

void ConversationShareLink::setConfirming(bool confirming)
{
    if (m_confirming == confirming)
        return;
    m_confirming = confirming;
    Q_EMIT stateChanged();
}

} // namespace vantrel
