#include "TextContrast.h"

#include "Vantrel/Chat/Widgets/ChatTextView.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QTextStream>
#include <QToolButton>
#include <QWidget>
#include <QWidgetAction>

#include <cmath>

namespace vantrel::test {

namespace TextContrast {

int checked = 0;
int excepted = 0;

// Text at least this large (or this large and bold) needs only the large-text ratio.
constexpr int largePixels = 24;
constexpr int largeBoldPixels = 19;
constexpr double largeMinimum = 3.0;
// The most rows of one list that are measured: enough to catch a list drawn in the wrong
// colours, few enough that a long one does not dominate the time.
constexpr int rowsPerView = 12;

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
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[line[x] | 0xff000000];
    }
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
    return name + QStringLiteral(" \"") + text.simplified().left(60) + QLatin1Char('"');
}

bool isLarge(const QFont &font)
{
    const QFontInfo info(font);
    return info.pixelSize() >= largePixels || (info.pixelSize() >= largeBoldPixels && info.bold());
}

bool dimmedOnPurpose(const QWidget *widget)
{
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (w->objectName().isEmpty())
            continue;
        for (const auto &entry : intendedDimming()) {
            if (entry.first == w->objectName())
                return true;
        }
    }
    return false;
}

// A widget drawn over the whole of this one (a scrim under a palette or a drop target) covers
// it: what lies beneath is dimmed with the rest of the window while the overlay is up, and is
// not there to be read.
bool coveredByOverlay(const QWidget *widget, const QRect &local)
{
    QRect area = local;
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        area.translate(w->pos());
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(w)) + 1; i < siblings.size(); ++i) {
            const auto *above = qobject_cast<const QWidget *>(siblings.at(i));
            if (above && above->isVisible() && !above->isWindow() && above->geometry().contains(area))
                return true;
        }
    }
    return false;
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
    } else if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)) {
        // Inside the bevel, whose edge is no text.
        area = widget->rect().adjusted(4, 4, -4, -4);
    } else if (auto *field = qobject_cast<QLineEdit *>(widget)) {
        area = field->rect().adjusted(3, 3, -3, -3);
    }
    return area;
}

class Measure
{
public:
    Measure(QWidget *window, const QImage &pixels, double minimum)
        : m_window(window)
        , m_image(pixels.convertToFormat(QImage::Format_RGB32))
        , m_scale(m_image.devicePixelRatio())
        , m_minimum(minimum)
    {
    }

    QList<ContrastFinding> findings;

    // `local` in the widget's coordinates; `large` asks only the large-text ratio.
    void look(QWidget *widget, const QString &text, const QRect &local, bool large, const QString &what = {})
    {
        const QRect visible = widget->visibleRegion().boundingRect() & local;
        if (visible.width() < 3 || visible.height() < 3)
            return;
        // A text mostly out of view (a row scrolled half away, a capsule at the edge of a
        // scrolled strip) is read once scrolled in: what shows is its edge, not its text.
        if (qint64(visible.width()) * visible.height() * 2 < qint64(local.width()) * local.height())
            return;
        if (dimmedOnPurpose(widget) || coveredByOverlay(widget, visible)) {
            ++excepted;
            return;
        }
        const QPoint origin = widget->mapTo(m_window, QPoint(0, 0));
        const QRectF inWindow(visible.translated(origin));
        const QRect pixels
            = QRectF(inWindow.topLeft() * m_scale, inWindow.size() * m_scale).toAlignedRect() & m_image.rect();
        if (pixels.isEmpty())
            return;
        const auto [background, ink] = backgroundAndInk(m_image, pixels);
        ++checked;
        const double needed = large ? std::min(m_minimum, largeMinimum) : m_minimum;
        const double ratio = contrastRatio(ink, background);
        if (ratio < needed)
            findings.append({ what.isEmpty() ? nameOf(widget, text) : what, ratio, ink, background, needed });
    }

    void lookAtButton(QAbstractButton *button)
    {
        const QString text = button->text();
        if (text.trimmed().isEmpty()) {
            // An icon-only button: its glyph is what the user reads.
            if (button->icon().isNull() || button->iconSize().isEmpty())
                return;
            QRect icon(QPoint(0, 0), button->iconSize());
            icon.moveCenter(button->rect().center());
            look(button, button->toolTip().isEmpty() ? button->accessibleName() : button->toolTip(),
                icon.adjusted(-2, -2, 2, 2), true, nameOf(button, button->toolTip()) + QStringLiteral(" (its icon)"));
            return;
        }
        look(button, text, textArea(button), isLarge(button->font()));
        // A check box's or radio button's indicator is a control's outline: 3:1.
        QStyleOptionButton option;
        option.initFrom(button);
        if (auto *check = qobject_cast<QCheckBox *>(button)) {
            const QRect box = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
            look(button, text, box.adjusted(-2, -2, 2, 2), true, nameOf(button, text) + QStringLiteral(" (its box)"));
        } else if (auto *radio = qobject_cast<QRadioButton *>(button)) {
            const QRect box = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
            look(
                button, text, box.adjusted(-2, -2, 2, 2), true, nameOf(button, text) + QStringLiteral(" (its circle)"));
        }
    }

    void lookAtRows(QAbstractItemView *view)
    {
        QAbstractItemModel *model = view->model();
        QWidget *viewport = view->viewport();
        if (!model || !viewport)
            return;
        int seen = 0;
        const QRect shown = viewport->rect();
        for (int row = 0; row < model->rowCount(view->rootIndex()) && seen < rowsPerView; ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect rect = view->visualRect(index) & shown;
            // A row scrolled almost out of sight shows a sliver of its background, no text.
            if (text.trimmed().isEmpty() || rect.height() < view->fontMetrics().height()
                || !(index.flags() & Qt::ItemIsEnabled))
                continue;
            ++seen;
            look(viewport, text, rect, isLarge(view->font()), nameOf(view, text) + QStringLiteral(" (a row)"));
        }
    }

    void lookAtMenu(QMenu *menu)
    {
        for (QAction *action : menu->actions()) {
            if (!action->isVisible() || action->isSeparator() || !action->isEnabled() || action->text().isEmpty())
                continue;
            const QRect rect = menu->actionGeometry(action);
            if (rect.isEmpty() || qobject_cast<QWidgetAction *>(action))
                continue;
            look(menu, action->text(), rect.adjusted(2, 1, -2, -1), isLarge(menu->font()),
                nameOf(menu, action->text()) + QStringLiteral(" (an item)"));
        }
    }

private:
    QWidget *m_window;
    QImage m_image;
    qreal m_scale;
    double m_minimum;
};

} // namespace TextContrast

double contrastRatio(const QColor &a, const QColor &b)
{
    double x = TextContrast::luminance(a), y = TextContrast::luminance(b);
    if (x < y)
        std::swap(x, y);
    return (x + 0.05) / (y + 0.05);
}

double inkContrast(const QImage &pixels, const QRect &area)
{
    const QImage image = pixels.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area & image.rect();
    if (inside.isEmpty())
        return 0;
    const auto [background, ink] = TextContrast::backgroundAndInk(image, inside);
    return contrastRatio(background, ink);
}

int lastCheckedCount()
{
    return TextContrast::checked;
}

int lastExceptedCount()
{
    return TextContrast::excepted;
}

const QList<QPair<QString, QString>> &intendedDimming()
{
    static const QList<QPair<QString, QString>> names {
        { QStringLiteral("statusSeparator"),
            QStringLiteral("the bar between the connection state and the model: a divider, not text") },
    };
    return names;
}

QList<ContrastFinding> lowContrastText(QWidget *window, double minimum)
{
    return lowContrastText(window, window->grab().toImage(), minimum);
}

QList<ContrastFinding> lowContrastText(QWidget *window, const QImage &pixels, double minimum)
{
    TextContrast::checked = 0;
    TextContrast::excepted = 0;
    TextContrast::Measure measure(window, pixels, minimum);
    if (auto *menu = qobject_cast<QMenu *>(window))
        measure.lookAtMenu(menu);
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != window)
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (label->pixmap().isNull() && !label->text().trimmed().isEmpty())
                measure.look(label, label->text(), label->contentsRect(), TextContrast::isLarge(label->font()));
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            measure.lookAtButton(button);
        } else if (auto *field = qobject_cast<QLineEdit *>(widget)) {
            if (!field->text().isEmpty() && field->echoMode() == QLineEdit::Normal)
                measure.look(field, field->text(), TextContrast::textArea(field), TextContrast::isLarge(field->font()));
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            if (!combo->currentText().isEmpty())
                measure.look(
                    combo, combo->currentText(), TextContrast::textArea(combo), TextContrast::isLarge(combo->font()));
        } else if (auto *text = qobject_cast<ChatTextView *>(widget)) {
            if (!text->toPlainText().trimmed().isEmpty())
                measure.look(text, text->toPlainText(), text->rect(), TextContrast::isLarge(text->font()));
        } else if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
            if (!edit->toPlainText().trimmed().isEmpty() && !widget->parentWidget()->inherits("vantrel::ChatTextView"))
                measure.look(edit->viewport(), edit->toPlainText(), edit->viewport()->rect(), false,
                    TextContrast::nameOf(edit, edit->toPlainText()));
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            if (!plain->toPlainText().trimmed().isEmpty())
                measure.look(plain->viewport(), plain->toPlainText(), plain->viewport()->rect(), false,
                    TextContrast::nameOf(plain, plain->toPlainText()));
        } else if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            measure.lookAtRows(view);
        }
    }
    return measure.findings;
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
