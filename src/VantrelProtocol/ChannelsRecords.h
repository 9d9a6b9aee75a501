#pragma once
// Messaging channels: status, logout and the web login.

#include "RecordCoding.h"
#include "TimeoutLimit.h"

namespace vantrel::protocol {

struct ChannelsStatusParams
{
    std::optional<bool> probe;
    std::optional<qint64> timeoutms;
    VANTREL_RECORD(ChannelsStatusParams, VANTREL_FIELD("probe", probe), VANTREL_FIELD("timeoutMs", timeoutms))
    std::optional<qint64> effectiveTimeoutMs() const { return timeoutLimitMs(timeoutms); }
};

// One snapshot of every channel, keyed by channel id; the inner values stay free.
struct ChannelsStatusResult
{
    qint64 ts = 0;
    QList<QString> channelorder;
    AnyCodable::Object channellabels;
    std::optional<AnyCodable::Object> channeldetaillabels;
    std::optional<AnyCodable::Object> channelsystemimages;
    std::optional<QList<AnyCodable::Object>> channelmeta;
    AnyCodable::Object channels;
    AnyCodable::Object channelaccounts;
    AnyCodable::Object channeldefaultaccountid;
    VANTREL_RECORD(ChannelsStatusResult, VANTREL_FIELD("ts", ts), VANTREL_FIELD("channelOrder", channelorder),
        VANTREL_FIELD("channelLabels", channellabels), VANTREL_FIELD("channelDetailLabels", channeldetaillabels),
        VANTREL_FIELD("channelSystemImages", channelsystemimages), VANTREL_FIELD("channelMeta", channelmeta),
        VANTREL_FIELD("channels", channels), VANTREL_FIELD("channelAccounts", channelaccounts),
        VANTREL_FIELD("channelDefaultAccountId", channeldefaultaccountid))
};

struct ChannelsLogoutParams
{
    QString channel;
    std::optional<QString> accountid;
    VANTREL_RECORD(ChannelsLogoutParams, VANTREL_FIELD("channel", channel), VANTREL_FIELD("accountId", accountid))
};

struct WebLoginStartParams
{
    std::optional<bool> force;
    std::optional<qint64> timeoutms;
    std::optional<bool> verbose;
    std::optional<QString> accountid;
    VANTREL_RECORD(WebLoginStartParams, VANTREL_FIELD("force", force), VANTREL_FIELD("timeoutMs", timeoutms),
        VANTREL_FIELD("verbose", verbose), VANTREL_FIELD("accountId", accountid))
    std::optional<qint64> effectiveTimeoutMs() const { return timeoutLimitMs(timeoutms); }
};

struct WebLoginWaitParams
{
    std::optional<qint64> timeoutms;
    std::optional<QString> accountid;
    VANTREL_RECORD(WebLoginWaitParams, VANTREL_FIELD("timeoutMs", timeoutms), VANTREL_FIELD("accountId", accountid))
    std::optional<qint64> effectiveTimeoutMs() const { return timeoutLimitMs(timeoutms); }
};

} // namespace vantrel::protocol
