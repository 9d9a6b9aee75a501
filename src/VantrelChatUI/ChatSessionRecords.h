#pragma once
// The session list with its defaults, the model choices and the conversations synced to the
// user's account.

#include "VantrelProtocol/RecordCoding.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel::chat {

struct VantrelChatModelChoice
{
    QString modelID;
    QString name;
    QString provider;
    std::optional<qint64> contextWindow;

    // "<provider>/<modelID>" unless the provider is blank or already prefixes the model id.
    QString selectionID() const;
    // The trimmed name, else the selection id.
    QString displayLabel() const;
    QString id() const { return selectionID(); }

    friend bool operator==(const VantrelChatModelChoice &, const VantrelChatModelChoice &) = default;

    VANTREL_RECORD(VantrelChatModelChoice, VANTREL_FIELD("modelID", modelID), VANTREL_FIELD("name", name),
        VANTREL_FIELD("provider", provider), VANTREL_FIELD("contextWindow", contextWindow))
};

struct VantrelChatSessionsDefaults
{
    std::optional<QString> model;
    std::optional<qint64> contextTokens;
    std::optional<QString> mainSessionKey;

    VANTREL_RECORD(VantrelChatSessionsDefaults, VANTREL_FIELD("model", model),
        VANTREL_FIELD("contextTokens", contextTokens), VANTREL_FIELD("mainSessionKey", mainSessionKey))
};

struct VantrelChatSessionEntry
{
    QString key;
    std::optional<QString> kind;
    std::optional<QString> displayName;
    std::optional<QString> derivedTitle;
    std::optional<QString> surface;
    std::optional<QString> subject;
    std::optional<QString> room;
    std::optional<QString> space;
    std::optional<double> updatedAt;
    std::optional<QString> sessionId;
    std::optional<bool> systemSent;
    std::optional<bool> abortedLastRun;
    std::optional<QString> thinkingLevel;
    std::optional<QString> verboseLevel;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    std::optional<qint64> totalTokens;
    std::optional<QString> modelProvider;
    std::optional<QString> model;
    std::optional<qint64> contextTokens;

    const QString &id() const { return key; }
    friend bool operator==(const VantrelChatSessionEntry &, const VantrelChatSessionEntry &) = default;

    VANTREL_RECORD(VantrelChatSessionEntry, VANTREL_FIELD("key", key), VANTREL_FIELD("kind", kind),
        VANTREL_FIELD("displayName", displayName), VANTREL_FIELD("derivedTitle", derivedTitle),
        VANTREL_FIELD("surface", surface), VANTREL_FIELD("subject", subject), VANTREL_FIELD("room", room),
        VANTREL_FIELD("space", space), VANTREL_FIELD("updatedAt", updatedAt), VANTREL_FIELD("sessionId", sessionId),
        VANTREL_FIELD("systemSent", systemSent), VANTREL_FIELD("abortedLastRun", abortedLastRun),
        VANTREL_FIELD("thinkingLevel", thinkingLevel), VANTREL_FIELD("verboseLevel", verboseLevel),
        VANTREL_FIELD("inputTokens", inputTokens), VANTREL_FIELD("outputTokens", outputTokens),
        VANTREL_FIELD("totalTokens", totalTokens), VANTREL_FIELD("modelProvider", modelProvider),
        VANTREL_FIELD("model", model), VANTREL_FIELD("contextTokens", contextTokens))
};

struct VantrelChatSessionsListResponse
{
    std::optional<double> ts;
    std::optional<QString> path;
    std::optional<qint64> count;
    std::optional<VantrelChatSessionsDefaults> defaults;
    QList<VantrelChatSessionEntry> sessions;

    VANTREL_RECORD(VantrelChatSessionsListResponse, VANTREL_FIELD("ts", ts), VANTREL_FIELD("path", path),
        VANTREL_FIELD("count", count), VANTREL_FIELD("defaults", defaults), VANTREL_FIELD("sessions", sessions))
};

struct VantrelCloudChat
{
    QString id;
    std::optional<QString> title;
    std::optional<double> updatedAt;
    std::optional<double> createdAt;
    std::optional<QString> source;
    std::optional<QString> macSessionKey;

    friend bool operator==(const VantrelCloudChat &, const VantrelCloudChat &) = default;

    VANTREL_RECORD(VantrelCloudChat, VANTREL_FIELD("id", id), VANTREL_FIELD("title", title),
        VANTREL_FIELD("updatedAt", updatedAt), VANTREL_FIELD("createdAt", createdAt), VANTREL_FIELD("source", source),
        VANTREL_FIELD("macSessionKey", macSessionKey))
};

struct VantrelCloudChatsResponse
{
    QList<VantrelCloudChat> chats;

    VANTREL_RECORD(VantrelCloudChatsResponse, VANTREL_FIELD("chats", chats))
};

struct VantrelCloudMessage
{
    std::optional<QString> id;
    QString role;
    QString content;
    std::optional<QString> model;
    std::optional<double> createdAt;

    VANTREL_RECORD(VantrelCloudMessage, VANTREL_FIELD("id", id), VANTREL_FIELD("role", role),
        VANTREL_FIELD("content", content), VANTREL_FIELD("model", model), VANTREL_FIELD("createdAt", createdAt))
};

struct VantrelCloudMessagesResponse
{
    QList<VantrelCloudMessage> messages;

    VANTREL_RECORD(VantrelCloudMessagesResponse, VANTREL_FIELD("messages", messages))
};

} // namespace vantrel::chat
