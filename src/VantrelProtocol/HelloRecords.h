#pragma once
// The connect handshake's parameters and the hello payload with its state snapshot.

#include "RecordCoding.h"

namespace vantrel::protocol {

struct ConnectParams
{
    qint64 minprotocol = 0;
    qint64 maxprotocol = 0;
    AnyCodable::Object client;
    std::optional<QList<QString>> caps;
    std::optional<QList<QString>> commands;
    std::optional<AnyCodable::Object> permissions;
    std::optional<QString> pathenv;
    std::optional<QString> role;
    std::optional<QList<QString>> scopes;
    std::optional<AnyCodable::Object> device;
    std::optional<AnyCodable::Object> auth;
    std::optional<QString> locale;
    std::optional<QString> useragent;
    VANTREL_RECORD(ConnectParams, VANTREL_FIELD("minProtocol", minprotocol), VANTREL_FIELD("maxProtocol", maxprotocol),
        VANTREL_FIELD("client", client), VANTREL_FIELD("caps", caps), VANTREL_FIELD("commands", commands),
        VANTREL_FIELD("permissions", permissions), VANTREL_FIELD("pathEnv", pathenv), VANTREL_FIELD("role", role),
        VANTREL_FIELD("scopes", scopes), VANTREL_FIELD("device", device), VANTREL_FIELD("auth", auth),
        VANTREL_FIELD("locale", locale), VANTREL_FIELD("userAgent", useragent))
};

struct PresenceEntry
{
    std::optional<QString> host;
    std::optional<QString> ip;
    std::optional<QString> version;
    std::optional<QString> platform;
    std::optional<QString> devicefamily;
    std::optional<QString> modelidentifier;
    std::optional<QString> mode;
    std::optional<qint64> lastinputseconds;
    std::optional<QString> reason;
    std::optional<QList<QString>> tags;
    std::optional<QString> text;
    qint64 ts = 0;
    std::optional<QString> deviceid;
    std::optional<QList<QString>> roles;
    std::optional<QList<QString>> scopes;
    std::optional<QString> instanceid;
    VANTREL_RECORD(PresenceEntry, VANTREL_FIELD("host", host), VANTREL_FIELD("ip", ip),
        VANTREL_FIELD("version", version), VANTREL_FIELD("platform", platform),
        VANTREL_FIELD("deviceFamily", devicefamily), VANTREL_FIELD("modelIdentifier", modelidentifier),
        VANTREL_FIELD("mode", mode), VANTREL_FIELD("lastInputSeconds", lastinputseconds),
        VANTREL_FIELD("reason", reason), VANTREL_FIELD("tags", tags), VANTREL_FIELD("text", text),
        VANTREL_FIELD("ts", ts), VANTREL_FIELD("deviceId", deviceid), VANTREL_FIELD("roles", roles),
        VANTREL_FIELD("scopes", scopes), VANTREL_FIELD("instanceId", instanceid))
};

struct StateVersion
{
    qint64 presence = 0;
    qint64 health = 0;
    VANTREL_RECORD(StateVersion, VANTREL_FIELD("presence", presence), VANTREL_FIELD("health", health))
};

struct Snapshot
{
    QList<PresenceEntry> presence;
    AnyCodable health;
    StateVersion stateversion;
    qint64 uptimems = 0;
    std::optional<QString> configpath;
    std::optional<QString> statedir;
    std::optional<AnyCodable::Object> sessiondefaults;
    std::optional<AnyCodable> authmode;
    std::optional<AnyCodable::Object> updateavailable;
    VANTREL_RECORD(Snapshot, VANTREL_FIELD("presence", presence), VANTREL_FIELD("health", health),
        VANTREL_FIELD("stateVersion", stateversion), VANTREL_FIELD("uptimeMs", uptimems),
        VANTREL_FIELD("configPath", configpath), VANTREL_FIELD("stateDir", statedir),
        VANTREL_FIELD("sessionDefaults", sessiondefaults), VANTREL_FIELD("authMode", authmode),
        VANTREL_FIELD("updateAvailable", updateavailable))
};

struct HelloOk
{
    QString type;
    qint64 _protocol = 0;
    AnyCodable::Object server;
    AnyCodable::Object features;
    Snapshot snapshot;
    std::optional<QString> canvashosturl;
    std::optional<AnyCodable::Object> auth;
    AnyCodable::Object policy;
    VANTREL_RECORD(HelloOk, VANTREL_FIELD("type", type), VANTREL_FIELD("protocol", _protocol),
        VANTREL_FIELD("server", server), VANTREL_FIELD("features", features), VANTREL_FIELD("snapshot", snapshot),
        VANTREL_FIELD("canvasHostUrl", canvashosturl), VANTREL_FIELD("auth", auth), VANTREL_FIELD("policy", policy))

    // The policy's "tickIntervalMs" when it is a usable interval (a finite number above
    // zero, integer or floating-point); absent otherwise, so the channel keeps the interval
    // it has instead of arming its tick watch with zero, a negative or a non-finite period.
    std::optional<double> tickIntervalMs() const;
};

} // namespace vantrel::protocol
