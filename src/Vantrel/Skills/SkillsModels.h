#pragma once
// The records of the gateway's skills replies: the "skills.status" report, and the answer of
// "skills.update" ("skills.install" answers SkillInstallResult, beside the connection's typed
// requests). Decoding is strict: a missing or null required field, or a value of another
// kind, fails the whole reply; unknown keys are ignored; lists keep the gateway's order.

#include "Vantrel/Connection/GatewayRequestRecords.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

// What a skill needs, or (as SkillMissing) which of those needs are not met.
struct SkillRequirements
{
    QList<QString> bins;
    QList<QString> env;
    QList<QString> config;
    VANTREL_RECORD(
        SkillRequirements, VANTREL_FIELD("bins", bins), VANTREL_FIELD("env", env), VANTREL_FIELD("config", config))
};

struct SkillMissing
{
    QList<QString> bins;
    QList<QString> env;
    QList<QString> config;
    VANTREL_RECORD(
        SkillMissing, VANTREL_FIELD("bins", bins), VANTREL_FIELD("env", env), VANTREL_FIELD("config", config))
};

// The gateway's check of one configuration path.
struct SkillStatusConfigCheck
{
    QString path;
    std::optional<protocol::AnyCodable> value;
    bool satisfied = false;
    const QString &id() const { return path; }
    VANTREL_RECORD(SkillStatusConfigCheck, VANTREL_FIELD("path", path), VANTREL_FIELD("value", value),
        VANTREL_FIELD("satisfied", satisfied))
};

// One way the gateway offers to install what a skill needs.
struct SkillInstallOption
{
    QString id;
    QString kind;
    QString label;
    QList<QString> bins;
    VANTREL_RECORD(SkillInstallOption, VANTREL_FIELD("id", id), VANTREL_FIELD("kind", kind),
        VANTREL_FIELD("label", label), VANTREL_FIELD("bins", bins))
};

// One skill of the report; its name is its identity.
struct SkillStatus
{
    QString name;
    QString description;
    QString source;
    QString filePath;
    QString baseDir;
    QString skillKey;
    std::optional<QString> primaryEnv;
    std::optional<QString> emoji;
    std::optional<QString> homepage;
    bool always = false;
    bool disabled = false;
    bool eligible = false;
    SkillRequirements requirements;
    SkillMissing missing;
    QList<SkillStatusConfigCheck> configChecks;
    QList<SkillInstallOption> install;
    const QString &id() const { return name; }
    VANTREL_RECORD(SkillStatus, VANTREL_FIELD("name", name), VANTREL_FIELD("description", description),
        VANTREL_FIELD("source", source), VANTREL_FIELD("filePath", filePath), VANTREL_FIELD("baseDir", baseDir),
        VANTREL_FIELD("skillKey", skillKey), VANTREL_FIELD("primaryEnv", primaryEnv), VANTREL_FIELD("emoji", emoji),
        VANTREL_FIELD("homepage", homepage), VANTREL_FIELD("always", always), VANTREL_FIELD("disabled", disabled),
        VANTREL_FIELD("eligible", eligible), VANTREL_FIELD("requirements", requirements),
        VANTREL_FIELD("missing", missing), VANTREL_FIELD("configChecks", configChecks),
        VANTREL_FIELD("install", install))
};

// The "skills.status" reply.
struct SkillsStatusReport
{
    QString workspaceDir;
    QString managedSkillsDir;
    QList<SkillStatus> skills;
    VANTREL_RECORD(SkillsStatusReport, VANTREL_FIELD("workspaceDir", workspaceDir),
        VANTREL_FIELD("managedSkillsDir", managedSkillsDir), VANTREL_FIELD("skills", skills))
};

// The "skills.update" reply.
struct SkillUpdateResult
{
    bool ok = false;
    QString skillKey;
    std::optional<protocol::AnyCodable::Object> config;
    VANTREL_RECORD(SkillUpdateResult, VANTREL_FIELD("ok", ok), VANTREL_FIELD("skillKey", skillKey),
        VANTREL_FIELD("config", config))
};

} // namespace vantrel
