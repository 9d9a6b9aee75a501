#pragma once
// The calendar family (events of a time window, adding an event). Vocabulary only: this app
// serves none of it. Date-time texts are carried as they are, never parsed.

#include "VantrelProtocol/RecordCoding.h"

#include <QList>

namespace vantrel {

enum class VantrelCalendarCommand { events, add };

struct VantrelCalendarAddParams
{
    QString title;
    QString startISO;
    QString endISO;
    std::optional<bool> isAllDay;
    std::optional<QString> location;
    std::optional<QString> notes;
    std::optional<QString> calendarId;
    std::optional<QString> calendarTitle;
    friend bool operator==(const VantrelCalendarAddParams &, const VantrelCalendarAddParams &) = default;
    VANTREL_RECORD(VantrelCalendarAddParams, VANTREL_FIELD("title", title), VANTREL_FIELD("startISO", startISO),
        VANTREL_FIELD("endISO", endISO), VANTREL_FIELD("isAllDay", isAllDay), VANTREL_FIELD("location", location),
        VANTREL_FIELD("notes", notes), VANTREL_FIELD("calendarId", calendarId),
        VANTREL_FIELD("calendarTitle", calendarTitle))
};

struct VantrelCalendarEventPayload
{
    QString identifier;
    QString title;
    QString startISO;
    QString endISO;
    bool isAllDay = false;
    std::optional<QString> location;
    std::optional<QString> calendarTitle;
    friend bool operator==(const VantrelCalendarEventPayload &, const VantrelCalendarEventPayload &) = default;
    VANTREL_RECORD(VantrelCalendarEventPayload, VANTREL_FIELD("identifier", identifier), VANTREL_FIELD("title", title),
        VANTREL_FIELD("startISO", startISO), VANTREL_FIELD("endISO", endISO), VANTREL_FIELD("isAllDay", isAllDay),
        VANTREL_FIELD("location", location), VANTREL_FIELD("calendarTitle", calendarTitle))
};

struct VantrelCalendarEventsPayload
{
    QList<VantrelCalendarEventPayload> events;
    friend bool operator==(const VantrelCalendarEventsPayload &, const VantrelCalendarEventsPayload &) = default;
    VANTREL_RECORD(VantrelCalendarEventsPayload, VANTREL_FIELD("events", events))
};

struct VantrelCalendarAddPayload
{
    VantrelCalendarEventPayload event;
    friend bool operator==(const VantrelCalendarAddPayload &, const VantrelCalendarAddPayload &) = default;
    VANTREL_RECORD(VantrelCalendarAddPayload, VANTREL_FIELD("event", event))
};

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelCalendarCommand, { vantrel::VantrelCalendarCommand::events, "calendar.events" },
    { vantrel::VantrelCalendarCommand::add, "calendar.add" })
