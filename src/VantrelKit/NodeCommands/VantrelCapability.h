#pragma once
// The capability names a node advertises, coded as their raw strings (exact, case-sensitive).

#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

enum class VantrelCapability {
    canvas,
    browser,
    camera,
    screen,
    voiceWake,
    location,
    device,
    watch,
    photos,
    contacts,
    calendar,
    reminders,
    motion,
};

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelCapability, { vantrel::VantrelCapability::canvas, "canvas" },
    { vantrel::VantrelCapability::browser, "browser" }, { vantrel::VantrelCapability::camera, "camera" },
    { vantrel::VantrelCapability::screen, "screen" }, { vantrel::VantrelCapability::voiceWake, "voiceWake" },
    { vantrel::VantrelCapability::location, "location" }, { vantrel::VantrelCapability::device, "device" },
    { vantrel::VantrelCapability::watch, "watch" }, { vantrel::VantrelCapability::photos, "photos" },
    { vantrel::VantrelCapability::contacts, "contacts" }, { vantrel::VantrelCapability::calendar, "calendar" },
    { vantrel::VantrelCapability::reminders, "reminders" }, { vantrel::VantrelCapability::motion, "motion" })
