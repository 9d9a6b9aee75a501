#pragma once
// The part of the Tailscale tool's status ("tailscale status --json") that the app reads: this
// device's state, names and addresses and those of its peers. Read by the strict reader: every
// key is optional here (each reader decides what it needs), other keys are ignored, and a key
// present with another JSON type makes the whole status unreadable. No failure is reported:
// what cannot be read gives none.

#include "VantrelProtocol/RecordCoding.h"

#include <QStringList>

#include <map>

namespace vantrel {

struct TailscaleStatus
{
    struct Node
    {
        std::optional<QString> dnsName;
        std::optional<QString> hostName;
        std::optional<bool> online;
        std::optional<QStringList> tailscaleIPs;
        VANTREL_RECORD(Node, VANTREL_FIELD("DNSName", dnsName), VANTREL_FIELD("HostName", hostName),
            VANTREL_FIELD("Online", online), VANTREL_FIELD("TailscaleIPs", tailscaleIPs))
    };

    std::optional<QString> backendState; // "Running", "Stopped", "NeedsLogin", ...
    std::optional<Node> selfNode;
    std::optional<std::map<QString, Node>> peer; // keyed by the tool's own peer key, not read
    VANTREL_RECORD(TailscaleStatus, VANTREL_FIELD("BackendState", backendState), VANTREL_FIELD("Self", selfNode),
        VANTREL_FIELD("Peer", peer))

    static std::optional<TailscaleStatus> parse(const QString &json)
    {
        return protocol::decodeJson<TailscaleStatus>(json.toUtf8());
    }
};

} // namespace vantrel
