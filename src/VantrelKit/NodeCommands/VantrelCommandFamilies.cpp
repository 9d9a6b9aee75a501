#include "VantrelKit/NodeCommands/VantrelCommandFamilies.h"

namespace vantrel::VantrelCommandFamilies {

namespace {

template<typename Command>
VantrelCommandFamilyInfo describe(const char *prefix, std::optional<VantrelCapability> capability)
{
    QStringList commands;
    for (const auto &entry : protocol::StringEnumTraits<Command>::entries)
        commands.append(QString::fromUtf8(entry.second));
    return { VantrelCommandFamilyOf<Command>::family, QString::fromUtf8(prefix), capability, commands };
}

} // namespace

const QList<VantrelCommandFamilyInfo> &all()
{
    using C = VantrelCapability;
    static const QList<VantrelCommandFamilyInfo> families {
        describe<VantrelCanvasCommand>("canvas.", C::canvas),
        describe<VantrelCanvasA2UICommand>("canvas.a2ui.", C::canvas),
        describe<VantrelSystemCommand>("system.", std::nullopt),
        describe<VantrelTalkCommand>("talk.", std::nullopt),
        describe<VantrelChatCommand>("chat.", std::nullopt),
        describe<VantrelCameraCommand>("camera.", C::camera),
        describe<VantrelPhotosCommand>("photos.", C::photos),
        describe<VantrelScreenCommand>("screen.", C::screen),
        describe<VantrelLocationCommand>("location.", C::location),
        describe<VantrelBrowserCommand>("browser.", C::browser),
        describe<VantrelDeviceCommand>("device.", C::device),
        describe<VantrelContactsCommand>("contacts.", C::contacts),
        describe<VantrelCalendarCommand>("calendar.", C::calendar),
        describe<VantrelRemindersCommand>("reminders.", C::reminders),
        describe<VantrelMotionCommand>("motion.", C::motion),
        describe<VantrelWatchCommand>("watch.", C::watch),
    };
    return families;
}

const VantrelCommandFamilyInfo &info(VantrelCommandFamily family)
{
    return all().at(qsizetype(family));
}

std::optional<VantrelCommandFamily> familyOf(const QString &command)
{
    for (const VantrelCommandFamilyInfo &family : all()) {
        if (family.commands.contains(command))
            return family.family;
    }
    return std::nullopt;
}

} // namespace vantrel::VantrelCommandFamilies
