#pragma once
// A chat transport for tests: each operation runs a handler the test sets (answering at once
// unless the handler waits on a gate), records its call, and pushes events to every stream.

#include "VantrelChatUI/ChatSignalGate.h"
#include "VantrelChatUI/VantrelChatTransport.h"

#include <QCoro/QCoroSignal>

#include <QPointer>
#include <QStringList>

#include <functional>

namespace vantrel::chat::test {

// Waits until the gate opens (or is gone), then answers the value.
template<typename T> QCoro::Task<T> after(QPointer<ChatSignalGate> gate, T value)
{
    if (gate && !gate->isOpen())
        co_await qCoro(gate.data(), &ChatSignalGate::opened);
    co_return value;
}

inline QCoro::Task<void> afterVoid(QPointer<ChatSignalGate> gate)
{
    if (gate && !gate->isOpen())
        co_await qCoro(gate.data(), &ChatSignalGate::opened);
}

template<typename T> QCoro::Task<T> failAfter(QPointer<ChatSignalGate> gate, QString message)
{
    if (gate && !gate->isOpen())
        co_await qCoro(gate.data(), &ChatSignalGate::opened);
    throw VantrelChatTransportError(message);
}

struct SendCall
{
    QString sessionKey, message, thinking, idempotencyKey;
    QList<VantrelChatAttachmentPayload> attachments;
};

class FakeChatTransport : public VantrelChatTransport
{
public:
    std::function<QCoro::Task<VantrelChatHistoryPayload>(QString)> onHistory;
    std::function<QCoro::Task<VantrelChatSendResponse>(const SendCall &)> onSend;
    std::function<QCoro::Task<bool>(int)> onHealth;
    std::function<QCoro::Task<QList<VantrelChatModelChoice>>()> onListModels;
    std::function<QCoro::Task<VantrelChatSessionsListResponse>(std::optional<int>)> onListSessions;
    std::function<QCoro::Task<void>(QString, std::optional<QString>)> onSetModel;
    std::function<QCoro::Task<void>(QString, QString)> onSetThinking;
    std::function<QCoro::Task<void>(QString, QString)> onAbort;
    std::function<QCoro::Task<void>(QString)> onReset;
    std::function<QCoro::Task<QByteArray>(QString, AnyCodable::Object)> onRequest;

    QStringList calls;
    QList<SendCall> sends;
    QList<std::pair<QString, std::optional<QString>>> modelPatches;
    QStringList thinkingPatches;
    QList<QPointer<VantrelChatEventStream>> streams;

    QCoro::Task<VantrelChatHistoryPayload> requestHistory(QString sessionKey) override
    {
        calls.append(QStringLiteral("history:") + sessionKey);
        if (onHistory)
            co_return co_await onHistory(sessionKey);
        VantrelChatHistoryPayload payload;
        payload.sessionKey = sessionKey;
        co_return payload;
    }
    QCoro::Task<VantrelChatSendResponse> sendMessage(QString sessionKey, QString message, QString thinking,
        QString idempotencyKey, QList<VantrelChatAttachmentPayload> attachments) override
    {
        SendCall call { sessionKey, message, thinking, idempotencyKey, attachments };
        calls.append(QStringLiteral("send:") + message);
        sends.append(call);
        if (onSend)
            co_return co_await onSend(call);
        co_return VantrelChatSendResponse { idempotencyKey, QStringLiteral("started") };
    }
    QCoro::Task<bool> requestHealth(int timeoutMs) override
    {
        calls.append(QStringLiteral("health"));
        if (onHealth)
            co_return co_await onHealth(timeoutMs);
        co_return true;
    }
    std::unique_ptr<VantrelChatEventStream> events() override
    {
        auto stream = std::make_unique<VantrelChatEventStream>();
        streams.append(stream.get());
        return stream;
    }
    QCoro::Task<QList<VantrelChatModelChoice>> listModels() override
    {
        calls.append(QStringLiteral("models"));
        if (onListModels)
            co_return co_await onListModels();
        co_return co_await VantrelChatTransport::listModels();
    }
    QCoro::Task<VantrelChatSessionsListResponse> listSessions(std::optional<int> limit) override
    {
        calls.append(QStringLiteral("sessions"));
        if (onListSessions)
            co_return co_await onListSessions(limit);
        co_return co_await VantrelChatTransport::listSessions(limit);
    }
    QCoro::Task<void> setSessionModel(QString sessionKey, std::optional<QString> model) override
    {
        modelPatches.append({ sessionKey, model });
        if (onSetModel)
            co_await onSetModel(sessionKey, model);
        else
            co_await VantrelChatTransport::setSessionModel(sessionKey, model);
    }
    QCoro::Task<void> setSessionThinking(QString sessionKey, QString level) override
    {
        thinkingPatches.append(level);
        if (onSetThinking)
            co_await onSetThinking(sessionKey, level);
        else
            co_await VantrelChatTransport::setSessionThinking(sessionKey, level);
    }
    QCoro::Task<void> abortRun(QString sessionKey, QString runId) override
    {
        calls.append(QStringLiteral("abort:") + runId);
        if (onAbort)
            co_await onAbort(sessionKey, runId);
        else
            co_await VantrelChatTransport::abortRun(sessionKey, runId);
    }
    QCoro::Task<void> resetSession(QString sessionKey) override
    {
        calls.append(QStringLiteral("reset:") + sessionKey);
        if (onReset)
            co_await onReset(sessionKey);
        else
            co_await VantrelChatTransport::resetSession(sessionKey);
    }
    QCoro::Task<QByteArray> request(QString method, AnyCodable::Object params) override
    {
        calls.append(QStringLiteral("request:") + method);
        if (onRequest)
            co_return co_await onRequest(method, params);
        co_return co_await VantrelChatTransport::request(method, params);
    }

    void push(const VantrelChatTransportEvent &event)
    {
        for (const auto &stream : streams) {
            if (stream)
                stream->push(event);
        }
    }
    int callCount(const QString &prefix) const
    {
        int n = 0;
        for (const auto &call : calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

} // namespace vantrel::chat::test
