#include "TextContrast.h"

#include "Vantrel/Chat/Widgets/ChatTextView.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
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

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

namespace vantrel::test {

namespace TextContrast {

int checked = 0;
int excepted = 0;

// Text at least this large (or this large and bold) needs only the large-text ratio.
constexpr int largePixels = 24;
constexpr int largeBoldPixels = 19;
constexpr double largeMinimum = 3.0;
// A painted run at least this tall (large text's capitals) is large text.
constexpr int largeRunPixels = 17;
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

// A run of painted text found in a picture: one word or a few close together, on one line.
struct InkRun
{
    QRect box; // in the picture's pixels
    double ratio = 0; // its ink against the colour around it
    QColor ink;
    QColor background;
};

// Pixels at least this far from the background are drawn on it (text, its anti-aliased edges).
constexpr double inkThreshold = 1.3;
// Of a run's drawn pixels, the one this far down from the farthest (by share of them, and at
// least the third) is its ink: a lone stray pixel does not lift a faint run, and anti-aliased
// edges, nearer the background, do not lower a text drawn at full colour.
constexpr int inkRankShare = 50;

// Drawn pixels filling more than this share of their box are a shape (a chip, a bar), not text.
constexpr double shapeShare = 0.6;
// A run wider than a glyph drawn along both its top and its bottom edge over nearly all of its
// width is a frame (a bar's outlined track, an outlined chip): in a word only the letters' bars
// and stems reach both edges, and the gaps between letters reach neither.
constexpr double framedShare = 0.9;

// How many columns of `box` (in the area's coordinates) have drawn pixels in its top rows and in
// its bottom rows (a sixth of its height, at least one).
int framedColumns(const std::vector<char> &ink, int w, const QRect &box)
{
    const int band = std::max(1, box.height() / 6);
    const auto drawnIn = [&](int x, int top) {
        for (int y = top; y < top + band; ++y) {
            if (ink[size_t(y) * w + x])
                return true;
        }
        return false;
    };
    int framed = 0;
    for (int x = box.left(); x <= box.right(); ++x)
        framed += drawnIn(x, box.top()) && drawnIn(x, box.bottom() - band + 1);
    return framed;
}

// The runs of text painted in an area: drawn pixels joined across gaps up to a word space, kept
// where they stand one line tall (a rule, a dot, an icon tile or a card's frame is no run). A
// shape filled in or outlined (a chip, a badge, a bar's track) is looked into once, its fill the
// text's background; a bar has none. `linePixels`: the height of a line of the text looked for,
// in the picture's pixels; `skip` (in the picture's pixels) is left out, a caret.
QList<InkRun> inkRuns(const QImage &image, const QRect &area, int linePixels, const QRect &skip = {}, int depth = 0)
{
    QList<InkRun> runs;
    const QRect inside = area & image.rect();
    if (inside.width() < 3 || inside.height() < 3 || linePixels < 4)
        return runs;
    const QColor background = backgroundAndInk(image, inside).first;
    const int w = inside.width(), h = inside.height();
    QHash<QRgb, double> ratios;
    const auto ratioOf = [&ratios](QRgb pixel, const QColor &against) {
        const QRgb key = pixel | 0xff000000;
        if (const auto it = ratios.constFind(key); it != ratios.cend())
            return it.value();
        const double ratio = contrastRatio(QColor::fromRgb(key), against);
        ratios.insert(key, ratio);
        return ratio;
    };
    std::vector<char> ink(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(inside.top() + y));
        for (int x = 0; x < w; ++x) {
            if (!skip.contains(inside.left() + x, inside.top() + y))
                ink[size_t(y) * w + x] = ratioOf(line[inside.left() + x], background) >= inkThreshold;
        }
    }
    // Letters and the words of one phrase are joined across their gaps; a column apart is not.
    const int gap = std::max(2, linePixels * 2 / 5);
    std::vector<char> joined = ink;
    for (int y = 0; y < h; ++y) {
        int last = -1;
        for (int x = 0; x < w; ++x) {
            if (!ink[size_t(y) * w + x])
                continue;
            if (last >= 0 && x - last - 1 <= gap)
                std::fill(joined.begin() + qsizetype(y) * w + last + 1, joined.begin() + qsizetype(y) * w + x, 1);
            last = x;
        }
    }
    std::vector<int> label(size_t(w) * h, -1);
    std::vector<int> stack;
    int next = 0;
    for (int start = 0; start < w * h; ++start) {
        if (!joined[size_t(start)] || label[size_t(start)] >= 0)
            continue;
        QRect box;
        QList<QRgb> drawn;
        stack.push_back(start);
        label[size_t(start)] = next;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            box |= QRect(x, y, 1, 1);
            if (ink[size_t(at)])
                drawn << reinterpret_cast<const QRgb *>(image.constScanLine(inside.top() + y))[inside.left() + x];
            const int around[4][2] = { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } };
            for (const auto &step : around) {
                const int nx = x + step[0], ny = y + step[1];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                const int n = ny * w + nx;
                if (joined[size_t(n)] && label[size_t(n)] < 0) {
                    label[size_t(n)] = next;
                    stack.push_back(n);
                }
            }
        }
        ++next;
        // One line of text: taller than a rule, not taller than a line, wider than a caret.
        if (box.height() * 10 < linePixels * 3 || box.height() * 10 > linePixels * 16 || box.width() < 3
            || drawn.size() < 12)
            continue;
        // Inside a shape, what reaches its edge is the shape's own outline (the rounded corners of
        // a chip showing the row around it): text in a chip keeps its padding. What fills a
        // corner of a row is the rounded corner of a card that fills the row.
        const bool left = box.left() == 0, top = box.top() == 0, right = box.right() == w - 1,
                   bottom = box.bottom() == h - 1;
        if ((depth > 0 && (left || top || right || bottom)) || ((left || right) && (top || bottom)))
            continue;
        const double area = double(box.width()) * box.height();
        const bool glyphWide = box.width() * 2 < box.height() * 3;
        if (drawn.size() > shapeShare * area
            || (!glyphWide && framedColumns(ink, w, box) > framedShare * box.width())) {
            if (depth == 0)
                runs << inkRuns(image, box.translated(inside.topLeft()).adjusted(1, 1, -1, -1), linePixels, skip, 1);
            continue;
        }
        // The colour around the run: a chip or a hover fill under it, else the area's own.
        const QRect around = box.translated(inside.topLeft()).adjusted(-2, -2, 2, 2) & inside;
        const QColor local = backgroundAndInk(image, around).first;
        std::vector<std::pair<double, QRgb>> ranked;
        ranked.reserve(size_t(drawn.size()));
        for (QRgb pixel : std::as_const(drawn)) {
            const double ratio = contrastRatio(QColor::fromRgb(pixel), local);
            if (ratio >= inkThreshold)
                ranked.emplace_back(ratio, pixel);
        }
        if (ranked.size() < 12)
            continue;
        const size_t rank = std::max<size_t>(2, ranked.size() / inkRankShare);
        std::nth_element(ranked.begin(), ranked.begin() + qsizetype(rank), ranked.end(),
            [](const auto &a, const auto &b) { return a.first > b.first; });
        const auto &[ratio, pixel] = ranked[rank];
        runs.append({ box.translated(inside.topLeft()), ratio, QColor::fromRgb(pixel), local });
    }
    return runs;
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

bool paintedByApp(const QAbstractItemDelegate *delegate)
{
    return delegate && QByteArray(typeid(*delegate).name()).contains("vantrel");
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

    // Text a widget paints itself (a delegate's row, a placeholder), run by run: a faint time
    // beside a dark title would hide behind the title's ink in one look at the whole. Each run
    // needs the text ratio where it is a phrase, the large ratio where it is as tall as large
    // text or no wider than a glyph. `local` in the widget's coordinates; `skip` too (a caret).
    void lookAtPaintedRuns(
        QWidget *widget, const QRect &local, int lineHeight, const QString &what, const QRect &skip = {})
    {
        const QRect visible = widget->visibleRegion().boundingRect() & local;
        if (visible.width() < 3 || visible.height() < 3)
            return;
        if (dimmedOnPurpose(widget) || coveredByOverlay(widget, visible))
            return;
        const QPoint origin = widget->mapTo(m_window, QPoint(0, 0));
        const auto inPicture = [this, &origin](const QRect &rect) {
            const QRectF inWindow(rect.translated(origin));
            return QRectF(inWindow.topLeft() * m_scale, inWindow.size() * m_scale).toAlignedRect();
        };
        const QRect pixels = inPicture(visible) & m_image.rect();
        const QList<InkRun> runs
            = inkRuns(m_image, pixels, qRound(lineHeight * m_scale), skip.isEmpty() ? QRect() : inPicture(skip));
        const InkRun *worst = nullptr;
        double worstShort = 0;
        for (const InkRun &run : runs) {
            ++checked;
            const bool large = run.box.height() >= largeRunPixels * m_scale;
            const bool glyph = run.box.width() * 2 < run.box.height() * 3;
            const double needed = large || glyph ? std::min(m_minimum, largeMinimum) : m_minimum;
            if (run.ratio < needed && (!worst || needed - run.ratio > worstShort)) {
                worst = &run;
                worstShort = needed - run.ratio;
            }
        }
        // One finding a text: its faintest run.
        if (worst) {
            const bool large = worst->box.height() >= largeRunPixels * m_scale;
            const bool glyph = worst->box.width() * 2 < worst->box.height() * 3;
            const QPoint at = (QPointF(worst->box.topLeft()) / m_scale).toPoint();
            findings.append({ what + QStringLiteral(" (painted at %1,%2)").arg(at.x()).arg(at.y()), worst->ratio,
                worst->ink, worst->background, large || glyph ? std::min(m_minimum, largeMinimum) : m_minimum });
        }
    }

    // An empty editor's hint, painted in its first lines (an editor that paints its own names it
    // in its description). The caret, when it blinks there, is left out.
    void lookAtPlaceholder(QAbstractScrollArea *edit, QString hint, const QRect &caret)
    {
        if (hint.trimmed().isEmpty())
            hint = edit->accessibleDescription();
        if (hint.trimmed().isEmpty())
            return;
        const int line = edit->fontMetrics().height();
        QRect area = edit->viewport()->rect();
        area.setHeight(std::min(area.height(), 2 * line + 8));
        lookAtPaintedRuns(edit->viewport(), area, line, nameOf(edit, hint) + QStringLiteral(" (its placeholder)"),
            edit->hasFocus() ? caret.adjusted(-1, -1, 1, 1) : QRect());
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
            // A row the app's own delegate paints (a title, a time, chips): each run by itself. A
            // row Qt's delegate paints is one text in the view's palette, measured above, beside
            // an icon that is a picture, not text.
            if (paintedByApp(view->itemDelegateForIndex(index)))
                lookAtPaintedRuns(
                    viewport, rect, view->fontMetrics().height(), nameOf(view, text) + QStringLiteral(" (a row)"));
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
            else if (field->text().isEmpty() && !field->placeholderText().trimmed().isEmpty())
                measure.lookAtPaintedRuns(field, TextContrast::textArea(field), field->fontMetrics().height(),
                    TextContrast::nameOf(field, field->placeholderText()) + QStringLiteral(" (its placeholder)"));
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
            else if (edit->toPlainText().isEmpty())
                measure.lookAtPlaceholder(edit, edit->placeholderText(), edit->cursorRect());
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            if (!plain->toPlainText().trimmed().isEmpty())
                measure.look(plain->viewport(), plain->toPlainText(), plain->viewport()->rect(), false,
                    TextContrast::nameOf(plain, plain->toPlainText()));
            else if (plain->toPlainText().isEmpty())
                measure.lookAtPlaceholder(plain, plain->placeholderText(), plain->cursorRect());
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
