#include "Vantrel/App/AppCommandLine.h"

#include "Vantrel/MainWindow/AskVantrelService.h"
#include "Vantrel/Shell/DesktopShortcuts.h"

#include <algorithm>

namespace vantrel::AppCommandLine {

namespace {

const QString helpSwitch = QStringLiteral("--help");
const QString shortHelpSwitch = QStringLiteral("-h");
const QString versionSwitch = QStringLiteral("--version");

} // namespace

const QList<Option> &options()
{
    static const QList<Option> all {
        { { QStringLiteral("--attach-only") },
            QStringLiteral("Attach to a running gateway only; never install its service.") },
        { { QStringLiteral("--no-launchd") }, QStringLiteral("The same as --attach-only.") },
        { { QStringLiteral("--chat"), QStringLiteral("--webchat") },
            QStringLiteral("Open the chat of the main session once the app is up.") },
        { { DesktopShortcuts::toggleChatSwitch }, QStringLiteral("Show or hide the chat panel.") },
        { { DesktopShortcuts::pushToTalkSwitch }, QStringLiteral("Start push-to-talk, or stop it when it runs.") },
        { { AskVantrelService::switchName }, QStringLiteral("Ask the agent about the text selected on the desktop.") },
        { { shortHelpSwitch, helpSwitch }, QStringLiteral("Print this help and exit.") },
        { { versionSwitch }, QStringLiteral("Print the version and exit.") },
    };
    return all;
}

Reading read(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == helpSwitch || argument == shortHelpSwitch)
            return { Action::help, {} };
        if (argument == versionSwitch)
            return { Action::version, {} };
    }
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        const bool known = std::any_of(options().begin(), options().end(),
            [&argument](const Option &option) { return option.spellings.contains(argument); });
        if (!known)
            return { Action::unknownOption, argument };
    }
    return {};
}

QString helpText()
{
    QString text = QStringLiteral("Usage: Vantrel [OPTION]... [vantrel:LINK]...\n"
                                  "The desktop companion of a personal AI agent: a tray icon, chat, voice, and\n"
                                  "approvals for the commands the agent runs.\n\n"
                                  "When the app already runs, a new start hands its options and links to it.\n\n");
    for (const Option &option : options()) {
        const QString names = option.spellings.join(QStringLiteral(", "));
        text += QStringLiteral("  ") + names.leftJustified(18) + QLatin1Char(' ') + option.help + QLatin1Char('\n');
    }
    text += QStringLiteral("\nQt's own options (-platform, -style and the others) are accepted too.\n"
                           "See the Vantrel(1) manual page for the environment the app reads.\n");
    return text;
}

QString versionText(const QString &version)
{
    return QStringLiteral("Vantrel ") + version + QLatin1Char('\n');
}

QString unknownOptionText(const QString &option)
{
    return QStringLiteral("Vantrel: unknown option '") + option + QStringLiteral("'\n")
        + QStringLiteral("Try 'Vantrel --help' for more information.\n");
}

} // namespace vantrel::AppCommandLine
