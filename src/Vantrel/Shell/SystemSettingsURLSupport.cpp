#include "SystemSettingsURLSupport.h"

#include "Vantrel/Platform/SettingsLauncher.h"

namespace vantrel::SystemSettingsURLSupport {

namespace {

QStringList gnome(const QString &panel)
{
    return { QStringLiteral("gnome-control-center"), panel };
}

QStringList kde(const QString &module)
{
    return { QStringLiteral("systemsettings"), module };
}

// GNOME 43 names privacy pages as panels of their own; later releases group them under
// "privacy", which both lists fall back to.
QList<QStringList> gnomeCommands(Capability capability)
{
    const QStringList privacy = gnome(QStringLiteral("privacy"));
    switch (capability) {
    case Capability::appleScript:
    case Capability::speechRecognition:
    case Capability::screenRecording:
        return { privacy };
    case Capability::notifications:
        return { gnome(QStringLiteral("notifications")) };
    case Capability::accessibility:
        return { gnome(QStringLiteral("universal-access")), gnome(QStringLiteral("accessibility")) };
    case Capability::microphone:
        return { gnome(QStringLiteral("microphone")), privacy };
    case Capability::camera:
        return { gnome(QStringLiteral("camera")), privacy };
    case Capability::location:
        return { gnome(QStringLiteral("location")), privacy };
    }
    return {};
}

QList<QStringList> kdeCommands(Capability capability)
{
    switch (capability) {
    case Capability::notifications:
        return { kde(QStringLiteral("kcm_notifications")) };
    case Capability::accessibility:
        return { kde(QStringLiteral("kcm_access")) };
    case Capability::microphone:
        return { kde(QStringLiteral("kcm_pulseaudio")) };
    case Capability::appleScript:
    case Capability::screenRecording:
    case Capability::speechRecognition:
    case Capability::camera:
    case Capability::location:
        return {};
    }
    return {};
}

} // namespace

Desktop currentDesktop(const QString &xdgCurrentDesktop)
{
    const QStringList names = xdgCurrentDesktop.toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        const QString n = name.trimmed();
        if (n == QLatin1String("gnome") || n == QLatin1String("unity") || n == QLatin1String("ubuntu")
            || n == QLatin1String("budgie") || n == QLatin1String("pantheon"))
            return Desktop::gnome;
        if (n == QLatin1String("kde"))
            return Desktop::kde;
    }
    return Desktop::other;
}

Desktop currentDesktop()
{
    return currentDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

std::optional<SystemSettingsDestination> destination(Capability capability, Desktop desktop)
{
    SystemSettingsDestination out;
    switch (desktop) {
    case Desktop::gnome:
        out.commands = gnomeCommands(capability);
        out.application = { QStringLiteral("gnome-control-center") };
        break;
    case Desktop::kde:
        out.commands = kdeCommands(capability);
        out.application = { QStringLiteral("systemsettings") };
        break;
    case Desktop::other:
        // Whichever settings program is installed, the GNOME panels first.
        out.commands = gnomeCommands(capability) + kdeCommands(capability);
        out.application = { QStringLiteral("xfce4-settings-manager") };
        break;
    }
    return out;
}

std::optional<SystemSettingsDestination> destination(Capability capability)
{
    return destination(capability, currentDesktop());
}

bool open(const SystemSettingsDestination &destination, SettingsLauncher &launcher)
{
    const auto start = [&launcher](const QStringList &command) {
        if (command.isEmpty())
            return false;
        const auto path = launcher.find(command.first());
        return path && launcher.startDetached(*path, command.mid(1));
    };
    for (const QStringList &command : destination.commands) {
        if (start(command))
            return true;
    }
    return start(destination.application);
}

bool open(const SystemSettingsDestination &destination)
{
    return open(destination, SettingsLauncher::system());
}

} // namespace vantrel::SystemSettingsURLSupport
