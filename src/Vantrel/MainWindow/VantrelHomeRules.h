#pragma once
// The rules behind the home screen of the main window's chat tab: the quick actions, the name
// and part of day in the greeting, the model picker's label, the file-type symbol of an
// attachment chip and the clean-up of file paths dropped or pasted into the composer. All of it
// is pure; the view reads the user defaults, the account and the configuration and passes them.

#include "Vantrel/Config/VantrelConfigFile.h"

#include "VantrelChatUI/ChatSessionRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

class UserDefaults;

struct VantrelHomeQuickAction
{
    // A symbol name (the view maps it to an icon).
    QString icon;
    // The request sent when the card is clicked; also the card's identity.
    QString text;
    bool operator==(const VantrelHomeQuickAction &) const = default;
};

namespace VantrelHomeRules {

// The user's display name as last found in the gateway configuration.
inline const QString displayNameDefaultsKey = QStringLiteral("vantrel.user.displayName");
// The label of the model picker when the gateway lists no model.
inline const QString fallbackModelLabel = QStringLiteral("Vantrel 6.0");
inline const QString placeholder = QStringLiteral("Ask Vantrel anything\u2026");

const QList<VantrelHomeQuickAction> &defaultQuickActions();

// The text before the first blank (all of it without one); a name that begins with a blank
// gives the empty text.
QString firstWord(const QString &name);
// The greeting's name: the first word of a stored display name; else a first name made from
// the signed-in e-mail address; else "there".
QString userName(const std::optional<QString> &storedDisplayName, const std::optional<QString> &email);
// userName() over the standard defaults and the account store.
QString userName();
// A first name made from an e-mail address's local part ("tovan.rell42" gives "Tovan").
QString firstNameFromEmail(const QString &email);
// "morning" (5 to 11), "afternoon" (12 to 16) or "evening".
QString partOfDay(int hour);
// "Good evening, Tovan."
QString greeting(const QString &name, int hour);
// The non-empty string under the configuration's top-level "displayName".
std::optional<QString> displayNameFromConfig(const ConfigRoot &config);
// Keeps a configuration's display name in the defaults; the first word for the greeting.
std::optional<QString> adoptDisplayName(const ConfigRoot &config, UserDefaults &defaults);

// The selected choice's label, else the first choice's, else "Vantrel 6.0".
QString activeModelLabel(const QList<chat::VantrelChatModelChoice> &choices, const QString &selectionID);

// The file-type symbol of an attachment, by the lower-cased extension of its name.
QString fileIcon(const QString &fileName);

// Where dropped files live on this system; a text holding one of these looks like a path.
const QStringList &droppedPathPrefixes();
bool containsDroppedFilePath(const QString &text);
// After the composer's text changed from `before` to `after`: when the text that came in holds
// a dropped file path, the text with only that insertion taken out (what the user typed
// around it stays); none when the change keeps.
std::optional<QString> withoutInsertedPath(const QString &before, const QString &after);

} // namespace VantrelHomeRules

} // namespace vantrel
