#pragma once
// The look the Debug tab's sections share: label sizes, the monospaced value fields, bordered
// buttons, the two-column grid of a section and the tinted card of a port report. Every label
// shows plain text.

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>

#include <initializer_list>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vantrel::DebugSettingsStyle {

// The width of a grid's label column.
constexpr int labelColumnWidth = 140;

// The red of errors and unexpected listeners, lighter on a dark palette (its text lighter than
// its window).
QColor red(const QWidget *widget);
QFont scaled(QFont font, double factor, QFont::Weight weight = QFont::Normal);
// The fixed-width system font at the widget's size times `factor`.
QFont mono(const QWidget *widget, double factor);

QLabel *label(const QString &text, QWidget *parent, double factor = 1.0, bool secondary = false, bool wrap = true);
QLabel *heading(const QString &text, QWidget *parent);
// A path or command: one line, selectable and copyable, without a frame or fill of its own.
QLineEdit *valueField(QWidget *parent, double factor = 0.82);
// Shows `text` from its start, the whole of it in the tooltip.
void setValue(QLineEdit *field, const QString &text);
// A bordered button; the prominent one (the section's main action) in a heavier weight.
QPushButton *pushButton(const QString &text, QWidget *parent, bool prominent = false);
// The widgets side by side, left-aligned and wrapping onto more lines where the width runs out;
// with `stretch` false, in one line spread over the width.
QWidget *row(QWidget *parent, std::initializer_list<QWidget *> widgets, bool stretch = true);
// A label column and a stretching value column.
QGridLayout *sectionGrid();
QLabel *gridLabel(const QString &title, QWidget *parent);
// A 10-point status dot.
QPixmap dot(const QColor &colour, qreal dpr);
// A status line in red while it tells of an error, in `owner`'s secondary colour otherwise.
void setErrorTone(QLabel *label, const QWidget *owner, bool error);

// A rounded card tinted with the text colour at a low opacity, so it reads in both themes.
class Card : public QFrame
{
public:
    Card(double opacity, int radius, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_opacity;
    int m_radius;
};

} // namespace vantrel::DebugSettingsStyle
