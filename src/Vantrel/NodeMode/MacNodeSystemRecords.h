#pragma once
// The results of "system.run" and "system.which", and the parameters of
// "system.execApprovals.set" (which carry a whole approvals file).

#include "Vantrel/ExecApprovals/ExecApprovalsFile.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace vantrel {

struct RunPayload
{
    std::optional<qint64> exitCode;
    bool timedOut = false;
    bool success = false;
    QString stdoutText; // "stdout"
    QString stderrText; // "stderr"
    std::optional<QString> error;
    friend bool operator==(const RunPayload &, const RunPayload &) = default;
    VANTREL_RECORD(RunPayload, VANTREL_FIELD("exitCode", exitCode), VANTREL_FIELD("timedOut", timedOut),
        VANTREL_FIELD("success", success), VANTREL_FIELD("stdout", stdoutText), VANTREL_FIELD("stderr", stderrText),
        VANTREL_FIELD("error", error))
};

struct WhichPayload
{
    QList<QString> bins;
    std::map<QString, QString> paths;
    friend bool operator==(const WhichPayload &, const WhichPayload &) = default;
    VANTREL_RECORD(WhichPayload, VANTREL_FIELD("bins", bins), VANTREL_FIELD("paths", paths))
};

struct SetParams
{
    ExecApprovalsFile file;
    std::optional<QString> baseHash;

    // Null or a missing "baseHash" is absent; a missing or invalid "file" fails (error set).
    static std::optional<SetParams> fromJson(const QByteArray &json, QString *error);
};

} // namespace vantrel
