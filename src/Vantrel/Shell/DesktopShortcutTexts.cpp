#include "DesktopShortcutTexts.h"

#include "DesktopShortcuts.h"

namespace vantrel::DesktopShortcutTexts {

namespace {

const QString overlaySentence
    = QStringLiteral("Vantrel opens the voice overlay and plays your trigger sound as soon as listening begins.");

QString descriptionOf(const QString &id)
{
    for (const DesktopShortcut &shortcut : DesktopShortcuts::catalog()) {
        if (shortcut.id == id)
            return shortcut.description;
    }
    return id;
}

QString quotedName(const QString &id)
{
    return QStringLiteral("\u201c") + descriptionOf(id) + QStringLiteral("\u201d");
}

const QString searchingText = QStringLiteral("Looking for the desktop\u2019s shortcut service\u2026");
const QString noServiceText = QStringLiteral("This desktop has no global shortcut service, so Vantrel cannot "
                                             "listen for keys while other apps are in front.");
const QString refusedText = QStringLiteral("The desktop did not take Vantrel\u2019s shortcuts.");
const QString holdText = QStringLiteral("Hold Right Alt to talk");
const QString pressStopsText = QStringLiteral("the first press starts talking, the next press stops.");

} // namespace

Note pushToTalk(const DesktopShortcuts *shortcuts)
{
    if (!shortcuts)
        return pushToTalkRefused(true, true, QString());
    switch (shortcuts->service()) {
    case DesktopShortcuts::Service::searching:
        return { searchingText + QLatin1Char('\n') + overlaySentence, {} };
    case DesktopShortcuts::Service::none:
        return { noServiceText + QStringLiteral(" Bind this command to a key in the desktop\u2019s keyboard settings: ")
                + pressStopsText + QLatin1Char('\n') + overlaySentence,
            { { QStringLiteral("Push to talk"), shortcuts->fallbackCommand(DesktopShortcuts::pushToTalk) } } };
    case DesktopShortcuts::Service::portal:
    case DesktopShortcuts::Service::kde:
        break;
    }
    if (shortcuts->bindingRefused()) {
        return { refusedText + QStringLiteral(" Switch push-to-talk off and on again to be asked once more.\n")
                + overlaySentence,
            {} };
    }
    const QString hold = shortcuts->trigger(DesktopShortcuts::pushToTalkHold);
    const QString toggle = shortcuts->trigger(DesktopShortcuts::pushToTalk);
    QString keys;
    if (!hold.isEmpty() && !toggle.isEmpty())
        keys = QStringLiteral("Hold %1 to talk, or press %2 to start and stop talking.").arg(hold, toggle);
    else if (!toggle.isEmpty())
        keys = QStringLiteral("Press %1 to start and stop talking; give %2 a key to talk while holding it.")
                   .arg(toggle, quotedName(DesktopShortcuts::pushToTalkHold));
    else if (!hold.isEmpty())
        keys = QStringLiteral("Hold %1 to talk; give %2 a key to start and stop with a press.")
                   .arg(hold, quotedName(DesktopShortcuts::pushToTalk));
    else
        keys = QStringLiteral("Give %1 and %2 their keys.")
                   .arg(quotedName(DesktopShortcuts::pushToTalkHold), quotedName(DesktopShortcuts::pushToTalk));
    return { keys + QStringLiteral(" The desktop keeps these shortcuts: change them in its keyboard settings.\n")
            + overlaySentence,
        {} };
}

Note appShortcuts(const DesktopShortcuts &shortcuts)
{
    switch (shortcuts.service()) {
    case DesktopShortcuts::Service::searching:
        return { searchingText, {} };
    case DesktopShortcuts::Service::none:
        return { noServiceText
                + QStringLiteral(" To open the chat panel or the Vantrel window from anywhere, bind these commands to "
                                 "keys in the desktop\u2019s keyboard settings."),
            { { descriptionOf(DesktopShortcuts::toggleChat), shortcuts.fallbackCommand(DesktopShortcuts::toggleChat) },
                { descriptionOf(DesktopShortcuts::openMainWindow),
                    shortcuts.fallbackCommand(DesktopShortcuts::openMainWindow) } } };
    case DesktopShortcuts::Service::portal:
    case DesktopShortcuts::Service::kde:
        break;
    }
    if (shortcuts.bindingRefused())
        return { refusedText + QStringLiteral(" Restart Vantrel to be asked again."), {} };
    const QString chat = shortcuts.trigger(DesktopShortcuts::toggleChat);
    const QString window = shortcuts.trigger(DesktopShortcuts::openMainWindow);
    QStringList lines;
    lines << (chat.isEmpty() ? QStringLiteral("Give %1 a key to open the chat panel from anywhere.")
                                   .arg(quotedName(DesktopShortcuts::toggleChat))
                             : QStringLiteral("%1 opens or closes the chat panel from anywhere.").arg(chat));
    if (!window.isEmpty())
        lines << QStringLiteral("%1 shows the Vantrel window.").arg(window);
    lines << QStringLiteral("The desktop keeps these shortcuts: change them in its keyboard settings.");
    return { lines.join(QLatin1Char(' ')), {} };
}

Note appShortcutsRefused(const QString &program)
{
    return { QStringLiteral("Another program, usually the window manager, already uses Alt+Space, so Vantrel cannot "
                            "open the chat panel with it. To open the chat panel or the Vantrel window from anywhere, "
                            "bind these commands to keys in the desktop\u2019s keyboard settings, or free Alt+Space "
                            "there and restart Vantrel."),
        { { descriptionOf(DesktopShortcuts::toggleChat),
              DesktopShortcuts::commandFor(program, DesktopShortcuts::toggleChat) },
            { descriptionOf(DesktopShortcuts::openMainWindow),
                DesktopShortcuts::commandFor(program, DesktopShortcuts::openMainWindow) } } };
}

Note pushToTalkRefused(bool controlJ, bool superJ, const QString &program)
{
    if (controlJ || superJ) {
        const QString key = controlJ ? QStringLiteral("Ctrl+J") : QStringLiteral("Super+J");
        return { holdText + QStringLiteral(", or press %1 to start and stop talking.\n").arg(key) + overlaySentence,
            {} };
    }
    return { holdText
            + QStringLiteral(". Another program, usually the window manager, already uses Ctrl+J and Super+J: to start "
                             "and stop talking with a key, bind this command to one in the desktop\u2019s keyboard "
                             "settings; ")
            + pressStopsText + QLatin1Char('\n') + overlaySentence,
        { { QStringLiteral("Push to talk"), DesktopShortcuts::commandFor(program, DesktopShortcuts::pushToTalk) } } };
}

} // namespace vantrel::DesktopShortcutTexts
