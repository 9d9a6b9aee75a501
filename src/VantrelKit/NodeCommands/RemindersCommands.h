#pragma once
// The reminders family (list and add reminders). Vocabulary only: this app serves none of it.

#include "VantrelProtocol/RecordCoding.h"

#include <QList>

namespace vantrel {

enum class VantrelRemindersCommand { list, add };
enum class VantrelReminderStatusFilter { incomplete, completed, all };

struct VantrelRemindersListParams
{
    std::optional<VantrelReminderStatusFilter> status;
    std::optional<qint64> limit;
    friend bool operator==(const VantrelRemindersListParams &, const VantrelRemindersListParams &) = default;
    VANTREL_RECORD(VantrelRemindersListParams, VANTREL_FIELD("status", status), VANTREL_FIELD("limit", limit))
};

struct VantrelRemindersAddParams
{
    QString title;
    std::optional<QString> dueISO;
    std::optional<QString> notes;
    std::optional<QString> listId;
    std::optional<QString> listName;
    friend bool operator==(const VantrelRemindersAddParams &, const VantrelRemindersAddParams &) = default;
    VANTREL_RECORD(VantrelRemindersAddParams, VANTREL_FIELD("title", title), VANTREL_FIELD("dueISO", dueISO),
        VANTREL_FIELD("notes", notes), VANTREL_FIELD("listId", listId), VANTREL_FIELD("listName", listName))
};

struct VantrelReminderPayload
{
    QString identifier;
    QString title;
    std::optional<QString> dueISO;
    bool completed = false;
    std::optional<QString> listName;
    friend bool operator==(const VantrelReminderPayload &, const VantrelReminderPayload &) = default;
    VANTREL_RECORD(VantrelReminderPayload, VANTREL_FIELD("identifier", identifier), VANTREL_FIELD("title", title),
        VANTREL_FIELD("dueISO", dueISO), VANTREL_FIELD("completed", completed), VANTREL_FIELD("listName", listName))
};

struct VantrelRemindersListPayload
{
    QList<VantrelReminderPayload> reminders;
    friend bool operator==(const VantrelRemindersListPayload &, const VantrelRemindersListPayload &) = default;
    VANTREL_RECORD(VantrelRemindersListPayload, VANTREL_FIELD("reminders", reminders))
};

struct VantrelRemindersAddPayload
{
    VantrelReminderPayload reminder;
    friend bool operator==(const VantrelRemindersAddPayload &, const VantrelRemindersAddPayload &) = default;
    VANTREL_RECORD(VantrelRemindersAddPayload, VANTREL_FIELD("reminder", reminder))
};

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelRemindersCommand, { vantrel::VantrelRemindersCommand::list, "reminders.list" },
    { vantrel::VantrelRemindersCommand::add, "reminders.add" })
VANTREL_STRING_ENUM(vantrel::VantrelReminderStatusFilter,
    { vantrel::VantrelReminderStatusFilter::incomplete, "incomplete" },
    { vantrel::VantrelReminderStatusFilter::completed, "completed" },
    { vantrel::VantrelReminderStatusFilter::all, "all" })
