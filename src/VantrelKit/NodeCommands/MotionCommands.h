#pragma once
// The motion family (activity spans and pedometer counts). Vocabulary only: this app serves
// none of it. Times are ISO 8601 texts.

#include "VantrelProtocol/RecordCoding.h"

#include <QList>

namespace vantrel {

enum class VantrelMotionCommand { activity, pedometer };

struct VantrelMotionActivityEntry
{
    QString startISO;
    QString endISO;
    QString confidence;
    bool isWalking = false;
    bool isRunning = false;
    bool isCycling = false;
    bool isAutomotive = false;
    bool isStationary = false;
    bool isUnknown = false;
    friend bool operator==(const VantrelMotionActivityEntry &, const VantrelMotionActivityEntry &) = default;
    VANTREL_RECORD(VantrelMotionActivityEntry, VANTREL_FIELD("startISO", startISO), VANTREL_FIELD("endISO", endISO),
        VANTREL_FIELD("confidence", confidence), VANTREL_FIELD("isWalking", isWalking),
        VANTREL_FIELD("isRunning", isRunning), VANTREL_FIELD("isCycling", isCycling),
        VANTREL_FIELD("isAutomotive", isAutomotive), VANTREL_FIELD("isStationary", isStationary),
        VANTREL_FIELD("isUnknown", isUnknown))
};

struct VantrelMotionActivityPayload
{
    QList<VantrelMotionActivityEntry> activities;
    friend bool operator==(const VantrelMotionActivityPayload &, const VantrelMotionActivityPayload &) = default;
    VANTREL_RECORD(VantrelMotionActivityPayload, VANTREL_FIELD("activities", activities))
};

struct VantrelPedometerParams
{
    std::optional<QString> startISO;
    std::optional<QString> endISO;
    friend bool operator==(const VantrelPedometerParams &, const VantrelPedometerParams &) = default;
    VANTREL_RECORD(VantrelPedometerParams, VANTREL_FIELD("startISO", startISO), VANTREL_FIELD("endISO", endISO))
};

struct VantrelPedometerPayload
{
    QString startISO;
    QString endISO;
    std::optional<qint64> steps;
    std::optional<double> distanceMeters;
    std::optional<qint64> floorsAscended;
    std::optional<qint64> floorsDescended;
    friend bool operator==(const VantrelPedometerPayload &, const VantrelPedometerPayload &) = default;
    VANTREL_RECORD(VantrelPedometerPayload, VANTREL_FIELD("startISO", startISO), VANTREL_FIELD("endISO", endISO),
        VANTREL_FIELD("steps", steps), VANTREL_FIELD("distanceMeters", distanceMeters),
        VANTREL_FIELD("floorsAscended", floorsAscended), VANTREL_FIELD("floorsDescended", floorsDescended))
};

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelMotionCommand, { vantrel::VantrelMotionCommand::activity, "motion.activity" },
    { vantrel::VantrelMotionCommand::pedometer, "motion.pedometer" })
