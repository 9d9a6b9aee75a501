#pragma once
// The watch family (the paired watch's state, a notification on it). Vocabulary only: this
// app serves none of it.

#include "VantrelIPC/VantrelNotificationKinds.h"

#include <QList>

namespace vantrel {

enum class VantrelWatchCommand { status, notify };
enum class VantrelWatchRisk { low, medium, high };

struct VantrelWatchAction
{
    QString id;
    QString label;
    std::optional<QString> style;
    friend bool operator==(const VantrelWatchAction &, const VantrelWatchAction &) = default;
    VANTREL_RECORD(
        VantrelWatchAction, VANTREL_FIELD("id", id), VANTREL_FIELD("label", label), VANTREL_FIELD("style", style))
};

struct VantrelWatchStatusPayload
{
    bool supported = false;
    bool paired = false;
    bool appInstalled = false;
    bool reachable = false;
    QString activationState;
    friend bool operator==(const VantrelWatchStatusPayload &, const VantrelWatchStatusPayload &) = default;
    VANTREL_RECORD(VantrelWatchStatusPayload, VANTREL_FIELD("supported", supported), VANTREL_FIELD("paired", paired),
        VANTREL_FIELD("appInstalled", appInstalled), VANTREL_FIELD("reachable", reachable),
        VANTREL_FIELD("activationState", activationState))
};

struct VantrelWatchNotifyParams
{
    QString title;
    QString body;
    std::optional<VantrelNotificationPriority> priority;
    std::optional<QString> promptId;
    std::optional<QString> sessionKey;
    std::optional<QString> kind;
    std::optional<QString> details;
    std::optional<qint64> expiresAtMs;
    std::optional<VantrelWatchRisk> risk;
    std::optional<QList<VantrelWatchAction>> actions;
    friend bool operator==(const VantrelWatchNotifyParams &, const VantrelWatchNotifyParams &) = default;
    VANTREL_RECORD(VantrelWatchNotifyParams, VANTREL_FIELD("title", title), VANTREL_FIELD("body", body),
        VANTREL_FIELD("priority", priority), VANTREL_FIELD("promptId", promptId),
        VANTREL_FIELD("sessionKey", sessionKey), VANTREL_FIELD("kind", kind), VANTREL_FIELD("details", details),
        VANTREL_FIELD("expiresAtMs", expiresAtMs), VANTREL_FIELD("risk", risk), VANTREL_FIELD("actions", actions))
};

struct VantrelWatchNotifyPayload
{
    bool deliveredImmediately = false;
    bool queuedForDelivery = false;
    QString transport;
    friend bool operator==(const VantrelWatchNotifyPayload &, const VantrelWatchNotifyPayload &) = default;
    VANTREL_RECORD(VantrelWatchNotifyPayload, VANTREL_FIELD("deliveredImmediately", deliveredImmediately),
        VANTREL_FIELD("queuedForDelivery", queuedForDelivery), VANTREL_FIELD("transport", transport))
};

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelWatchCommand, { vantrel::VantrelWatchCommand::status, "watch.status" },
    { vantrel::VantrelWatchCommand::notify, "watch.notify" })
VANTREL_STRING_ENUM(vantrel::VantrelWatchRisk, { vantrel::VantrelWatchRisk::low, "low" },
    { vantrel::VantrelWatchRisk::medium, "medium" }, { vantrel::VantrelWatchRisk::high, "high" })
