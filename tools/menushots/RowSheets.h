#pragma once
// Sheets of single status-menu rows in every state, drawn without a gateway.

#include <QPalette>
#include <QString>

namespace vantrel::menushots {

// The dark palette the shots use (the desktop's scheme reaches Qt 6.4 only as a palette).
QPalette darkPalette();
// Saves rows-<theme>.png: session rows (one highlighted), both preview items in the loading,
// empty, error and filled states, usage rows and the cost panel.
void saveRowSheet(const QString &folder, const QString &theme);

} // namespace vantrel::menushots
