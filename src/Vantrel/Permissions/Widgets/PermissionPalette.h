#pragma once
// Colours and caption fonts of the permission views, taken from the palette so they follow a
// light or dark desktop.

#include <QColor>
#include <QFont>
#include <QPalette>

class QLabel;
class QWidget;

namespace vantrel::PermissionPalette {

QColor green(const QPalette &palette);
QColor grey(const QPalette &palette);
QColor yellow(const QPalette &palette);
// Secondary and tertiary text: the window text faded towards the window.
QColor secondary(const QPalette &palette);
QColor tertiary(const QPalette &palette);
QFont captionFont(const QFont &base);
QFont footnoteFont(const QFont &base);
void setForeground(QWidget *widget, const QColor &color);
// Caption font in the secondary colour.
void makeCaption(QLabel *label);

} // namespace vantrel::PermissionPalette
