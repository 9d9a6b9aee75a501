#pragma once
// The custom rows of the status menu: header cards, session, usage and message rows, previews
// and the context card, and the factory that picks the row of a menu entry, node and cost rows
// (in their own files) included. Every row is laid out at a fixed width; texts from outside are
// shown as plain text.

#include "Vantrel/Sessions/Widgets/ContextUsageBar.h"
#include "Vantrel/StatusItem/MenuRow.h"
#include "Vantrel/StatusItem/Widgets/HighlightableRow.h"

#include <QColor>
#include <QWidget>

class QFont;
class QLabel;
class QVBoxLayout;

namespace vantrel {

// A small title and subtitle on one line, an optional one-line status, optional content.
class MenuHeaderCard : public HighlightableRow
{
    Q_OBJECT
public:
    MenuHeaderCard(const QString &title, const QString &subtitle, const std::optional<QString> &statusText,
        int paddingBottom, QWidget *content = nullptr, QWidget *parent = nullptr);
};

namespace MenuRowViews {
// The widget of a custom row; nullptr for rows that are plain actions.
HighlightableRow *make(const MenuRow &row);
// The status header's block: mode title and coloured status lines.
HighlightableRow *makeStatusHeader(const MenuRow &row);
QColor statusColor(MenuRow::StatusColor color, const QPalette &palette);
// A message text wrapped to the width, at most maxLines lines; the last line kept ends in an
// ellipsis when the text needed more (wrapped lines count, not only line breaks).
QStringList clampedLines(const QString &text, const QFont &font, int width, int maxLines);
} // namespace MenuRowViews

} // namespace vantrel
