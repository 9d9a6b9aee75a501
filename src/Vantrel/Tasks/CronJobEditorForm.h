#pragma once
// The task editor's form and its rules, without widgets: the fields the sheet edits, filling
// them from a job (hydrateFromJob), keeping session target and payload kind consistent while
// the user edits (changeSessionTarget, changePayloadKind), and turning them into the request
// that "cron.add" takes, or the patch of "cron.update" (buildPayload).
//
// Editing never changes what the user did not touch: an interval shown rounded is sent as the
// job's own value while its text is unchanged; a delivery the pickers cannot show (a webhook)
// is left out of the patch unless a delivery control changed; a one-shot time that could not
// be read is left out unless the user set one. Filling the form runs no change reaction.

#include "Vantrel/Connection/CronModels.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

class CronJobEditorForm
{
public:
    enum class ScheduleKind { at, every, cron };
    enum class PayloadKind { systemEvent, agentTurn };
    enum class DeliveryChoice { announce, none };

    static QString rawValue(ScheduleKind kind);
    static QString rawValue(PayloadKind kind);
    static QString rawValue(DeliveryChoice choice);
    static std::optional<ScheduleKind> scheduleKindFromRaw(const QString &raw);
    static std::optional<PayloadKind> payloadKindFromRaw(const QString &raw);
    static std::optional<DeliveryChoice> deliveryChoiceFromRaw(const QString &raw);

    // The seven messages of an invalid form.
    static QString nameRequiredMessage();
    static QString invalidEveryMessage();
    static QString cronExpressionRequiredMessage();
    static QString mainNeedsSystemEventMessage();
    static QString isolatedNeedsAgentTurnMessage();
    static QString systemEventTextRequiredMessage();
    static QString agentMessageRequiredMessage();

    // `now` is when the sheet opened; the one-shot time starts 300 s after it.
    CronJobEditorForm(std::optional<CronJob> job, const QDateTime &now);

    const std::optional<CronJob> &job() const { return m_job; }

    // ---- the fields ----
    QString name;
    QString description;
    QString agentId;
    bool enabled = true;
    CronSessionTarget sessionTarget = CronSessionTarget::main;
    std::optional<QString> preservedSessionTargetRaw;
    CronWakeMode wakeMode = CronWakeMode::now;
    bool deleteAfterRun = false;
    ScheduleKind scheduleKind = ScheduleKind::every;
    QDateTime atDate;
    QString everyText = QStringLiteral("1h");
    QString cronExpr = QStringLiteral("0 9 * * 3");
    QString cronTz;
    PayloadKind payloadKind = PayloadKind::systemEvent;
    QString systemEventText;
    QString agentMessage;
    DeliveryChoice deliveryMode = DeliveryChoice::announce;
    QString channel = QStringLiteral("last");
    QString to;
    QString thinking;
    QString timeoutSeconds;
    bool bestEffortDeliver = false;

    // Fills the fields from the job (nothing without one). No change reaction runs.
    void hydrateFromJob();

    // ---- the user's edits that carry rules ----
    // The session target picker: a different value drops a preserved raw target; isolated and
    // current choose an agent turn, main a system event.
    void changeSessionTarget(CronSessionTarget value);
    // The payload kind picker: an agent turn under the main session moves the target to isolated.
    void changePayloadKind(PayloadKind value);
    // The one-shot time picker.
    void changeAtDate(const QDateTime &value);
    // Any delivery control (mode, channel, recipient, best effort).
    void markDeliveryChanged() { m_deliveryChanged = true; }

    // The raw target the form stands for: a preserved "session:…" target while isolated is
    // chosen, else the picker's value.
    QString effectiveSessionTargetRaw() const;

    // The delivery channels to offer: "last", the gateway's channels, then the form's own
    // channel when the gateway does not list it; each once.
    QStringList channelOptions(const QStringList &gatewayChannels) const;

    struct Result
    {
        std::optional<protocol::AnyCodable::Object> payload;
        QString error; // set when payload is absent
    };
    // Validates the form and builds the request; the first failing check's message otherwise.
    Result buildPayload() const;

    // "10m", "1.5h", "90s", "2d", "250ms" (case-insensitive) to milliseconds, rounded down;
    // nothing for other text, a value not above zero, or one beyond a 64-bit count.
    static std::optional<qint64> parseDurationMs(const QString &text);

private:
    std::optional<protocol::AnyCodable::Object> buildSchedule(QString *error) const;
    protocol::AnyCodable::Object buildSelectedPayload() const;
    protocol::AnyCodable::Object buildAgentTurnPayload() const;
    protocol::AnyCodable::Object buildDelivery() const;
    void applyDeleteAfterRun(protocol::AnyCodable::Object &payload) const;
    bool sendsDelivery() const;
    bool sendsSchedule() const;

    std::optional<CronJob> m_job;
    // What hydration showed, to tell what the user changed.
    std::optional<QString> m_hydratedEveryText;
    std::optional<qint64> m_hydratedEveryMs;
    bool m_atUnreadable = false;
    bool m_atDateChanged = false;
    bool m_deliveryChanged = false;
    QString m_hydratedEffectiveTarget;
};

} // namespace vantrel
