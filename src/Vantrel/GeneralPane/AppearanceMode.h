#pragma once
// The app-wide appearance: "light" and "dark" install palettes of our own on the whole
// application, so standard dialogs (message boxes, file and input dialogs) follow the choice
// whatever the desktop's palette; "dark" is the palette of the app's own dark windows. Any
// other text ("system" included) restores the palette the application had before the explicit
// choice, since this Qt has no colour-scheme switch to hand back to the desktop. Views with
// fixed theme colours keep them. Main thread only.

#include <QString>
#include <QStringList>

class QPalette;

namespace vantrel::AppearanceMode {

inline const QString defaultsKey = QStringLiteral("vantrel.appearanceMode");
inline const QString systemValue = QStringLiteral("system");
// In picker order: "dark", "light", "system".
const QStringList &values();
// "Dark", "Light", "System"; empty for other texts.
QString title(const QString &value);

// Compared exactly: no trimming, case-sensitive.
void apply(const QString &value);
// What apply() would install for "light" or "dark".
QPalette palette(bool dark);

} // namespace vantrel::AppearanceMode
