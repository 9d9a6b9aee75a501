#pragma once
// Reads a shown window's pixels and finds text a user would struggle to read: for each visible,
// enabled text of the window (labels, buttons, check boxes, fields, combo boxes, the rows of
// lists and trees, the items of a menu, the app's own text views), the colour that covers most
// of its text area is its background and the pixel farthest from it its text; their contrast
// ratio (WCAG's relative luminance) must reach 4.5:1, or 3:1 for large text (24 px, or 18.7 px
// bold) and for glyphs: an icon-only button's icon, a check box's box, a radio button's circle.
//
// It looks at what was painted, so a palette role that fell back to the desktop's (black text
// on a dark window) shows up whatever the code meant to set. Text that is dimmed on purpose is
// left out by name (intendedDimming()), and so is text under an overlay drawn over it (a scrim
// behind a palette), which is not there to be read while the overlay is up.

#include <QColor>
#include <QList>
#include <QString>

class QImage;
class QRect;
class QWidget;

namespace vantrel::test {

struct ContrastFinding
{
    QString what; // class, object name and text
    double ratio = 0;
    QColor text;
    QColor background;
    double minimum = 0;
};

double contrastRatio(const QColor &a, const QColor &b);
// The text's contrast in one area of a picture, as lowContrastText() measures each text: the
// colour covering most of the area is the background, the pixel farthest from it the text.
double inkContrast(const QImage &pixels, const QRect &area);

// `window` must be shown (offscreen is fine); only what lies inside it is looked at. `minimum`
// is the ratio asked of normal text; large text and glyphs need 3:1.
QList<ContrastFinding> lowContrastText(QWidget *window, double minimum = 4.5);
// The same from a picture of the window already taken (QWidget::grab()), not drawn again.
QList<ContrastFinding> lowContrastText(QWidget *window, const QImage &pixels, double minimum = 4.5);
// How many texts the last call measured (so a test knows it looked at something).
int lastCheckedCount();
// How many texts the last call left out as dimmed on purpose or under an overlay.
int lastExceptedCount();

// Object names of widgets whose text is dimmed on purpose (a hint under a field, the inactive
// look of something shown but unavailable), with the reason; the check passes over them.
const QList<QPair<QString, QString>> &intendedDimming();

QString describe(const QList<ContrastFinding> &findings);

} // namespace vantrel::test
