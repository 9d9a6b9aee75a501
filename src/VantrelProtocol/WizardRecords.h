#pragma once
// The gateway's setup wizard: start, next, cancel and status, and one wizard step. A step
// travels as a free object inside the results and is decoded on its own (decodeWizardStep),
// so a step that does not fit never fails the whole result.

#include "RecordCoding.h"

namespace vantrel::protocol {

struct WizardStartParams
{
    std::optional<AnyCodable> mode;
    std::optional<QString> workspace;
    VANTREL_RECORD(WizardStartParams, VANTREL_FIELD("mode", mode), VANTREL_FIELD("workspace", workspace))
};

struct WizardNextParams
{
    QString sessionid;
    std::optional<AnyCodable::Object> answer; // {"stepId": ..., "value": ...}
    VANTREL_RECORD(WizardNextParams, VANTREL_FIELD("sessionId", sessionid), VANTREL_FIELD("answer", answer))
};

struct WizardCancelParams
{
    QString sessionid;
    VANTREL_RECORD(WizardCancelParams, VANTREL_FIELD("sessionId", sessionid))
};

struct WizardStatusParams
{
    QString sessionid;
    VANTREL_RECORD(WizardStatusParams, VANTREL_FIELD("sessionId", sessionid))
};

struct WizardStep
{
    QString id;
    AnyCodable type; // "note", "text", "confirm", "select", "multiselect", "progress", "action", ...
    std::optional<QString> title;
    std::optional<QString> message;
    std::optional<QList<AnyCodable::Object>> options;
    std::optional<AnyCodable> initialvalue;
    std::optional<QString> placeholder;
    std::optional<bool> sensitive;
    std::optional<AnyCodable> executor;
    VANTREL_RECORD(WizardStep, VANTREL_FIELD("id", id), VANTREL_FIELD("type", type), VANTREL_FIELD("title", title),
        VANTREL_FIELD("message", message), VANTREL_FIELD("options", options),
        VANTREL_FIELD("initialValue", initialvalue), VANTREL_FIELD("placeholder", placeholder),
        VANTREL_FIELD("sensitive", sensitive), VANTREL_FIELD("executor", executor))
};

struct WizardNextResult
{
    bool done = false;
    std::optional<AnyCodable::Object> step;
    std::optional<AnyCodable> status;
    std::optional<QString> error;
    VANTREL_RECORD(WizardNextResult, VANTREL_FIELD("done", done), VANTREL_FIELD("step", step),
        VANTREL_FIELD("status", status), VANTREL_FIELD("error", error))
};

struct WizardStartResult
{
    QString sessionid;
    bool done = false;
    std::optional<AnyCodable::Object> step;
    std::optional<AnyCodable> status;
    std::optional<QString> error;
    VANTREL_RECORD(WizardStartResult, VANTREL_FIELD("sessionId", sessionid), VANTREL_FIELD("done", done),
        VANTREL_FIELD("step", step), VANTREL_FIELD("status", status), VANTREL_FIELD("error", error))
};

// Result of "wizard.status", and of "wizard.cancel" as well.
struct WizardStatusResult
{
    AnyCodable status;
    std::optional<QString> error;
    VANTREL_RECORD(WizardStatusResult, VANTREL_FIELD("status", status), VANTREL_FIELD("error", error))
};

} // namespace vantrel::protocol
