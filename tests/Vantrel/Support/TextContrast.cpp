#include "TextContrast.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextStream>
#include <QToolButton>
#include <QWidget>

#include <cmath>

namespace vantrel::test {

namespace {

int checked = 0;

double channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The colour that covers most of the area, and the pixel that differs most from it.
std::pair<QColor, QColor> backgroundAndInk(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    QRgb mode = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            mode = it.key();
        }
    }
    const QColor background = QColor::fromRgb(mode);
    QColor ink = background;
    double farthest = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(QColor::fromRgb(it.key()), background);
        if (ratio > farthest) {
            farthest = ratio;
            ink = QColor::fromRgb(it.key());
        }
    }
    return { background, ink };
}

QString nameOf(const QWidget *widget, const QString &text)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char('#') + widget->objectName();
    return name + QStringLiteral(" \"") + text.left(60) + QLatin1Char('"');
}

// The part of the widget that holds its text, in its own coordinates.
QRect textArea(QWidget *widget)
{
    QRect area = widget->rect();
    if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        area = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    } else if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        area = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    } else if (qobject_cast<QAbstractButton *>(widget)) {
        // Inside the bevel, whose edge is no text.
        area = widget->rect().adjusted(4, 4, -4, -4);
    }
    return area;
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    double x = luminance(a), y = luminance(b);
    if (x < y)
        std::swap(x, y);
    return (x + 0.05) / (y + 0.05);
}

int lastCheckedCount()
{
    return checked;
}

QList<ContrastFinding> lowContrastText(QWidget *window, double minimum)
{
    checked = 0;
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = image.devicePixelRatio();
    QList<ContrastFinding> findings;
    const auto look
        = [&](QWidget *widget, const QString &text, const QRect &local, double needed, const QString &what) {
              QRect visible = widget->visibleRegion().boundingRect() & local;
              if (visible.width() < 3 || visible.height() < 3)
                  return;
              const QPoint origin = widget->mapTo(window, QPoint(0, 0));
              QRect pixels = QRectF(QRectF(visible.translated(origin)).topLeft() * scale,
                                 QRectF(visible.translated(origin)).size() * scale)
                                 .toAlignedRect()
                  & image.rect();
              if (pixels.isEmpty())
                  return;
              const auto [background, ink] = backgroundAndInk(image, pixels);
              ++checked;
              const double ratio = contrastRatio(ink, background);
              if (ratio < needed)
                  findings.append({ what.isEmpty() ? nameOf(widget, text) : what, ratio, ink, background, needed });
          };
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != window)
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (label->pixmap().isNull())
                text = label->text();
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            text = button->text();
        }
        if (text.trimmed().isEmpty())
            continue;
        look(widget, text, textArea(widget), minimum, QString());
        // A check box's or radio button's indicator is a control's outline: 3:1.
        QStyleOptionButton option;
        option.initFrom(widget);
        if (auto *check = qobject_cast<QCheckBox *>(widget)) {
            const QRect box = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
            look(widget, text, box.adjusted(-2, -2, 2, 2), 3.0, nameOf(widget, text) + QStringLiteral(" (its box)"));
        } else if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
            const QRect box = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
            look(widget, text, box.adjusted(-2, -2, 2, 2), 3.0, nameOf(widget, text) + QStringLiteral(" (its circle)"));
        }
    }
    return findings;
}

QString describe(const QList<ContrastFinding> &findings)
{
    QString out;
    QTextStream stream(&out);
    for (const ContrastFinding &f : findings)
        stream << f.what << ": " << QString::number(f.ratio, 'f', 2) << ":1 (" << f.text.name() << " on "
               << f.background.name() << ", needs " << f.minimum << ")\n";
    return out;
}

} // namespace vantrel::test
