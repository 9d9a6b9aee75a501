#pragma once
// The table of command families: each family's command enumeration, the prefix its wire
// strings share and the capability it goes with (none for system, talk and chat). Commands
// are compared exactly and case-sensitively.

#include "VantrelKit/NodeCommands/CalendarCommands.h"
#include "VantrelKit/NodeCommands/ChatCommands.h"
#include "VantrelKit/NodeCommands/ContactsCommands.h"
#include "VantrelKit/NodeCommands/DeviceCommands.h"
#include "VantrelKit/NodeCommands/MotionCommands.h"
#include "VantrelKit/NodeCommands/PhotosCommands.h"
#include "VantrelKit/NodeCommands/RemindersCommands.h"
#include "VantrelKit/NodeCommands/SystemCommands.h"
#include "VantrelKit/NodeCommands/TalkCommands.h"
#include "VantrelKit/NodeCommands/VantrelCapability.h"
#include "VantrelKit/NodeCommands/WatchCommands.h"

#include <QStringList>

namespace vantrel {

enum class VantrelCommandFamily {
    canvas,
    canvasA2UI,
    system,
    talk,
    chat,
    camera,
    photos,
    screen,
    location,
    browser,
    device,
    contacts,
    calendar,
    reminders,
    motion,
    watch,
};

struct VantrelCommandFamilyInfo
{
    VantrelCommandFamily family;
    QString prefix; // "canvas.", "canvas.a2ui.", ...
    std::optional<VantrelCapability> capability;
    QStringList commands; // the enumeration's wire strings, in declaration order
};

// Which family a command enumeration belongs to.
template<typename Command> struct VantrelCommandFamilyOf;
#define VANTREL_COMMAND_FAMILY(Command, value)                                                                         \
    template<> struct VantrelCommandFamilyOf<Command>                                                                  \
    {                                                                                                                  \
        static constexpr VantrelCommandFamily family = VantrelCommandFamily::value;                                    \
    };
VANTREL_COMMAND_FAMILY(VantrelCanvasCommand, canvas)
VANTREL_COMMAND_FAMILY(VantrelCanvasA2UICommand, canvasA2UI)
VANTREL_COMMAND_FAMILY(VantrelSystemCommand, system)
VANTREL_COMMAND_FAMILY(VantrelTalkCommand, talk)
VANTREL_COMMAND_FAMILY(VantrelChatCommand, chat)
VANTREL_COMMAND_FAMILY(VantrelCameraCommand, camera)
VANTREL_COMMAND_FAMILY(VantrelPhotosCommand, photos)
VANTREL_COMMAND_FAMILY(VantrelScreenCommand, screen)
VANTREL_COMMAND_FAMILY(VantrelLocationCommand, location)
VANTREL_COMMAND_FAMILY(VantrelBrowserCommand, browser)
VANTREL_COMMAND_FAMILY(VantrelDeviceCommand, device)
VANTREL_COMMAND_FAMILY(VantrelContactsCommand, contacts)
VANTREL_COMMAND_FAMILY(VantrelCalendarCommand, calendar)
VANTREL_COMMAND_FAMILY(VantrelRemindersCommand, reminders)
VANTREL_COMMAND_FAMILY(VantrelMotionCommand, motion)
VANTREL_COMMAND_FAMILY(VantrelWatchCommand, watch)
#undef VANTREL_COMMAND_FAMILY

namespace VantrelCommandFamilies {

// Every family, in the order of VantrelCommandFamily.
const QList<VantrelCommandFamilyInfo> &all();
const VantrelCommandFamilyInfo &info(VantrelCommandFamily family);
// The family whose enumeration has exactly this wire string; none for any other text.
std::optional<VantrelCommandFamily> familyOf(const QString &command);

} // namespace VantrelCommandFamilies

} // namespace vantrel
