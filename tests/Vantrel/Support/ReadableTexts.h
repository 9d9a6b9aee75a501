#pragma once
// Finds the text of a shown window that a screen reader cannot read: every text each visible
// widget draws itself (recorded from its own painting, its children apart) must be found among
// the texts the accessibility tree gives near it: the widget's own node and the nodes under it,
// or its parent's and the nodes under that (a view's viewport draws what its view gives: the
// text of a text field, the cells of a list; a header's, the header cells of its view). Names,
// descriptions, values, shortcuts and the text of text interfaces count.
//
// A text cut short by an ellipsis counts when each part around the ellipsis is found; spaces
// and line breaks count as one space, and case does not count (a reader reads "VANTREL" and
// "Vantrel" alike); a text with no letter or digit (a bullet, an arrow, a password's dots) is
// passed over. Web pages (drawn by the web engine) are not looked at.

#include <QList>
#include <QString>

class QWidget;

namespace vantrel::test {

struct UnreadableText
{
    QString widget; // class, object name
    QString text;
};

// `window` must be shown (offscreen is fine).
QList<UnreadableText> unreadableTexts(QWidget *window);
// How many drawn texts the last call looked at (so a test knows it saw something).
int lastDrawnTextCount();

QString describe(const QList<UnreadableText> &findings);

} // namespace vantrel::test
