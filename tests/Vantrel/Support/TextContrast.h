#pragma once
// Reads a shown window's pixels and finds text a user would struggle to read: for each visible,
// enabled label, button and check box with text, the colour that covers most of its text area
// is its background and the pixel farthest from it its text; their contrast ratio (WCAG's
// relative luminance) must reach the minimum. Check boxes and radio buttons also need their
// indicator to stand out from that background (3:1, as for any control's outline).
//
// It looks at what was painted, so a palette role that fell back to the desktop's (black text
// on a dark window) shows up whatever the code meant to set.

#include <QColor>
#include <QList>
#include <QString>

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

// `window` must be shown (offscreen is fine); only what lies inside it is looked at.
QList<ContrastFinding> lowContrastText(QWidget *window, double minimum = 4.5);
// How many text widgets the last call looked at (so a test knows it looked at something).
int lastCheckedCount();

QString describe(const QList<ContrastFinding> &findings);

} // namespace vantrel::test
