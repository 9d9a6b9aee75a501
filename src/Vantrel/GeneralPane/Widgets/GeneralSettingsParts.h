#pragma once
// Small building blocks of the General pane's layout: labels in the pane's text styles, the
// rounded cards and the segmented choice. Every label shows plain text.

#include <QFrame>
#include <QString>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vantrel::GeneralSettingsParts {

enum class TextStyle { body, callout, calloutBold, caption, captionBold, footnote, title3, mono };

QLabel *label(const QString &text, TextStyle style, QWidget *parent, bool secondary = false);
// Secondary (fainter) or red/orange text.
void setSecondary(QLabel *label);
void setTint(QLabel *label, const QColor &color);
// A section title ("Your Data", "Legal", "Vantrel runs").
QLabel *sectionTitle(const QString &text, QWidget *parent);
QFrame *divider(QWidget *parent);

// A rounded card: grey at 8 % (plain) or the accent at 6 % with a 12 % border (accent).
class Card : public QFrame
{
public:
    enum class Fill { grey, accent };
    Card(Fill fill, int padding, int spacing, QWidget *parent);
    QBoxLayout *body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Fill m_fill;
    QBoxLayout *m_body;
};

// A segmented control: checkable buttons side by side in one exclusive group, ids in order.
QWidget *segmented(const QStringList &titles, QButtonGroup *group, int maxWidth, QWidget *parent);

// The theme accent (the main window's).
QColor accent();
// The prominent look: white text on the accent, rounded; greyed while disabled.
void makeProminent(QPushButton *button);
// Red text for an action that destroys something, in the red that reads on `shownOn` (a
// lighter red on a dark palette). Only that role is set: the rest still follows the window.
void makeDestructive(QPushButton *button, const QPalette &shownOn);
// A small glyph followed by a caption text, in the secondary style; `text()` is the caption.
QWidget *glyphCaption(const QString &glyph, QLabel **text, QWidget *parent);
// A plain box with a margin-less row or column layout, handed back through `layout`.
QWidget *hrow(QWidget *parent, int spacing, QHBoxLayout **layout);
QWidget *vbox(QWidget *parent, int spacing, QVBoxLayout **layout);

} // namespace vantrel::GeneralSettingsParts
