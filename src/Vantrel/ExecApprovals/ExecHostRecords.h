#pragma once
// The records of the local approvals socket and of the command runs it carries. Coded as JSON
// objects keyed by field name; a required field must be present and not null; an optional one
// may be missing or null and is left out when absent; unknown keys are ignored; integers are
// signed 64-bit JSON numbers. Decoded from the strict reader's values (protocol::Json), with
// the record coding's rules for each kind. Decoding never throws: it answers nothing and an
// error text.

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"
#include "Vantrel/ExecApprovals/ExecCommandResolution.h"

#include "VantrelProtocol/AnyCodable.h"

#include <QByteArray>
#include <QJsonObject>

namespace vantrel {

struct ExecApprovalPromptRequest
{
    QString command;
    std::optional<QString> cwd;
    std::optional<QString> host;
    std::optional<QString> security;
    std::optional<QString> ask;
    std::optional<QString> agentId;
    std::optional<QString> resolvedPath;
    std::optional<QString> sessionKey;
    // The variables the run would set for the child, shown so that a person sees them too.
    std::optional<ExecEnvironment> env;
    // The (trimmed) keys of `env` the run will not get, where this app runs the command and its
    // evaluation knows them. Never read from or written to the wire: a peer does not decide it.
    std::optional<QStringList> envLeftOut;
    bool operator==(const ExecApprovalPromptRequest &) const = default;

    QJsonObject toJson() const;
    // Every present field must have its type.
    static std::optional<ExecApprovalPromptRequest> fromJson(
        const protocol::AnyCodable &object, QString *error = nullptr);
};

struct ExecApprovalSocketRequest
{
    QString type; // "request"
    QString token;
    QString id;
    ExecApprovalPromptRequest request;
    static std::optional<ExecApprovalSocketRequest> fromJson(
        const protocol::AnyCodable &object, QString *error = nullptr);
    QJsonObject toJson() const;
};

struct ExecApprovalSocketDecision
{
    QString id;
    ExecApprovalDecision decision = ExecApprovalDecision::deny;
    // Why a request was refused unread; written only when set (peers ignore keys they do not know).
    std::optional<QString> reason;
    QJsonObject toJson() const; // "type": "decision"
    static std::optional<ExecApprovalSocketDecision> fromJson(const protocol::AnyCodable &object);
};

struct ExecHostSocketRequest
{
    QString type; // "exec"
    QString id;
    QString nonce;
    qint64 ts = 0;
    QString hmac;
    QString requestJson;
    static std::optional<ExecHostSocketRequest> fromJson(const protocol::AnyCodable &object, QString *error = nullptr);
    QJsonObject toJson() const;
};

struct ExecHostRequest
{
    QStringList command;
    std::optional<QString> rawCommand;
    std::optional<QString> cwd;
    std::optional<ExecEnvironment> env;
    std::optional<qint64> timeoutMs;
    std::optional<bool> needsScreenRecording;
    std::optional<QString> agentId;
    std::optional<QString> sessionKey;
    std::optional<ExecApprovalDecision> approvalDecision;
    static std::optional<ExecHostRequest> fromJson(const protocol::AnyCodable &object, QString *error = nullptr);
    static std::optional<ExecHostRequest> fromJson(const QByteArray &bytes, QString *error = nullptr);
    QJsonObject toJson() const;
};

struct ExecHostRunResult
{
    std::optional<qint64> exitCode;
    bool timedOut = false;
    bool success = false;
    QString stdoutText; // "stdout"
    QString stderrText; // "stderr"
    std::optional<QString> error;
    QJsonObject toJson() const;
    static std::optional<ExecHostRunResult> fromJson(const protocol::AnyCodable &object);
};

struct ExecHostError
{
    QString code;
    QString message;
    std::optional<QString> reason;
    bool operator==(const ExecHostError &) const = default;
    QJsonObject toJson() const;
    static std::optional<ExecHostError> fromJson(const protocol::AnyCodable &object);
};

struct ExecHostResponse
{
    QString type = QStringLiteral("exec-res");
    QString id;
    bool ok = false;
    std::optional<ExecHostRunResult> payload;
    std::optional<ExecHostError> error;
    QJsonObject toJson() const;
    static std::optional<ExecHostResponse> fromJson(const protocol::AnyCodable &object);

    static ExecHostResponse failure(ExecHostError error);
};

namespace ExecJsonLine {
// Compact JSON followed by one line feed.
QByteArray encode(const QJsonObject &object);
} // namespace ExecJsonLine

} // namespace vantrel
