#pragma once
// The command palette's actions and its filter: a short fixed list of application actions,
// narrowed as the user types. The palette only chooses; the main view carries the action out.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

enum class PaletteAction { newChat, settings, help, exportChat };

namespace PaletteActions {

// In declaration order: newChat, settings, help, exportChat.
const QList<PaletteAction> &allCases();
QString rawValue(PaletteAction action);
// Exact, case-sensitive match of a raw value.
std::optional<PaletteAction> fromRawValue(const QString &raw);
QString title(PaletteAction action);
// A symbol name (the palette draws it with the main window's glyphs).
QString icon(PaletteAction action);
// Display text only ("Ctrl+N", "Ctrl+,"); empty when the action has none.
QString shortcutHint(PaletteAction action);
// Lower-case words the filter also matches.
QStringList keywords(PaletteAction action);

// The actions whose lower-cased title, or one of whose keywords, contains the trimmed,
// lower-cased query as one piece; all of them for an empty query.
QList<PaletteAction> filtered(const QString &searchText);
// The action Return runs: the highlighted row, or the last one when the index is past the
// end; none when nothing is listed.
std::optional<PaletteAction> submitted(const QString &searchText, int selectedIndex);

} // namespace PaletteActions

} // namespace vantrel
