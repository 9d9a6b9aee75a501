#pragma once
// The records of the approvals file "exec-approvals.json" and their JSON form: every object's
// keys are the field names, absent fields are left out (never null), unknown keys ignored,
// enumerations written as their raw strings. `version` and each entry's `pattern` are
// required; a wrong JSON type or an unknown raw string makes the whole file undecodable.

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantrel {

struct ExecAllowlistEntry
{
    QUuid id;
    QString pattern;
    std::optional<double> lastUsedAt; // milliseconds since 1970
    std::optional<QString> lastUsedCommand;
    std::optional<QString> lastResolvedPath;
    bool operator==(const ExecAllowlistEntry &) const = default;
};

struct ExecApprovalsSocketConfig
{
    std::optional<QString> path;
    std::optional<QString> token;
    bool operator==(const ExecApprovalsSocketConfig &) const = default;
};

struct ExecApprovalsAgent
{
    ExecApprovalsDefaults policy; // security, ask, askFallback, autoAllowSkills
    std::optional<QList<ExecAllowlistEntry>> allowlist;
    bool operator==(const ExecApprovalsAgent &) const = default;
};

struct ExecApprovalsFile
{
    qint64 version = 1;
    std::optional<ExecApprovalsSocketConfig> socket;
    std::optional<ExecApprovalsDefaults> defaults;
    std::optional<QMap<QString, ExecApprovalsAgent>> agents;
    bool operator==(const ExecApprovalsFile &) const = default;

    // version 1, an empty agent map, no socket, no defaults.
    static ExecApprovalsFile empty();
};

struct ExecApprovalsSnapshot
{
    QString path;
    bool exists = false;
    QString hash; // lower-case SHA-256 of the raw text as read
    ExecApprovalsFile file;
};

struct ExecApprovalsResolved
{
    QString url; // the file's path
    QString socketPath; // "~" expanded
    QString token; // empty when the file has none; never logged or shown
    ExecApprovalsResolvedDefaults defaults;
    ExecApprovalsResolvedDefaults agent;
    QList<ExecAllowlistEntry> allowlist;
    ExecApprovalsFile file;
};

namespace ExecApprovalsJson {
QJsonObject encode(const ExecApprovalsFile &file);
QJsonObject encode(const ExecAllowlistEntry &entry);
QJsonObject encode(const ExecApprovalsDefaults &defaults);
QJsonObject encodeSnapshot(const ExecApprovalsSnapshot &snapshot);
// Read by the strict reader (the file is the user's to edit, and the gateway sends one to
// store). The error text names what failed; absent on success.
std::optional<ExecApprovalsFile> decode(const protocol::AnyCodable &value, QString *error = nullptr);
std::optional<ExecApprovalsFile> decode(const QByteArray &bytes, QString *error = nullptr);
std::optional<ExecAllowlistEntry> decodeEntry(const protocol::AnyCodable &object, QString *error = nullptr);
// Pretty-printed, keys sorted (the file's form).
QByteArray pretty(const ExecApprovalsFile &file);
// Compact, keys sorted (what hashes are taken over).
QByteArray compact(const ExecApprovalsFile &file);
// The canonical 36-character upper-case form of an id.
QString uuidText(const QUuid &id);
} // namespace ExecApprovalsJson

} // namespace vantrel
