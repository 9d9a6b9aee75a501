#pragma once
// The results of "system.run" and "system.which", and the parameters of
// "system.execApprovals.set" (which carry a whole approvals file).

#include "Vantrel/ExecApprovals/ExecApprovalsFile.h"
#include "Vantrel/ExecApprovals/ExecHostRecords.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace vantrel {

// "system.run" answers with the run-result record the approvals socket answers with.
using RunPayload = ExecHostRunResult;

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
