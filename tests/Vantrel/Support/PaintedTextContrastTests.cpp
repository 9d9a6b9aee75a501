// The contrast check reads text a widget paints itself from its pixels, run by run: a list row
// whose delegate draws a dark title beside a faint time, and an empty field's placeholder, are
// found when the faint text falls under 4.5:1 and pass when it reaches it. The desktop check
// runs the same measure over every shot.

#include "TextContrast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace vantrel {
namespace {

// A row as the History list draws it: its title at the left in the text colour, a relative time
// at the right in a colour of its own.
class TimedRowDelegate : public QStyledItemDelegate
{
public:
    explicit TimedRowDelegate(QColor time)
        : m_time(std::move(time))
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->fillRect(option.rect, option.palette.color(QPalette::Base));
        const QRect box = option.rect.adjusted(8, 0, -8, 0);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        painter->setPen(m_time);
        painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("22 sec. ago"));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 12);
    }

private:
    QColor m_time;
};

// A row with a gauge under its title, as the sessions pane draws its context bar: an outlined
// track with a short fill, then an outlined square glyph at the right. The gauge and the glyph
// are drawn in `faint` against the row.
class GaugeRowDelegate : public QStyledItemDelegate
{
public:
    explicit GaugeRowDelegate(QColor faint)
        : m_faint(std::move(faint))
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(option.rect, option.palette.color(QPalette::Base));
        const QRect box = option.rect.adjusted(8, 4, -8, -4);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(box, Qt::AlignLeft | Qt::AlignTop, index.data().toString());
        const QRectF track(box.left(), box.bottom() - 6, box.width() - 40, 6);
        painter->setPen(QPen(m_faint, 0.75));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(track.adjusted(0.375, 0.375, -0.375, -0.375), 2.6, 2.6);
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_faint);
        painter->drawRoundedRect(QRectF(track.left(), track.top(), 24, track.height()), 3, 3);
        painter->setPen(QPen(m_faint, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(box.right() - 13.5, box.bottom() - 13.5, 12, 12));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 20);
    }

private:
    QColor m_faint;
};

struct PaintedCase
{
    const char *what;
    QColor faint; // the time's and the placeholders' colour, on white
    bool found;
};

} // namespace
} // namespace vantrel

using namespace vantrel;

TEST(PaintedTextContrast, RowsRunsAndPlaceholdersAreReadFromTheirPixels)
{
    // Grey on white: #949494 is about 3:1, #6e6e6e about 5:1.
    const PaintedCase cases[] = {
        { "faint", QColor(0x94, 0x94, 0x94), true },
        { "readable", QColor(0x6e, 0x6e, 0x6e), false },
    };
    for (const PaintedCase &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::PlaceholderText, c.faint);
        window.setPalette(palette);
        auto *layout = new QVBoxLayout(&window);
        auto *list = new QListView;
        list->setObjectName(QStringLiteral("timedRows"));
        QStringListModel model({ QStringLiteral("Weekly planning"), QStringLiteral("Trip to Lisbon") });
        list->setModel(&model);
        TimedRowDelegate delegate(c.faint);
        list->setItemDelegate(&delegate);
        list->setFrameShape(QFrame::NoFrame);
        layout->addWidget(list);
        auto *field = new QLineEdit;
        field->setObjectName(QStringLiteral("searchField"));
        field->setPlaceholderText(QStringLiteral("Search conversations"));
        layout->addWidget(field);
        auto *editor = new QPlainTextEdit;
        editor->setObjectName(QStringLiteral("messageEditor"));
        editor->setPlaceholderText(QStringLiteral("Message the agent"));
        layout->addWidget(editor);
        window.resize(420, 320);
        window.show();
        QCoreApplication::processEvents();

        const QList<test::ContrastFinding> findings = test::lowContrastText(&window);
        const auto foundFor = [&findings](const QString &part) {
            return std::any_of(
                findings.begin(), findings.end(), [&part](const auto &f) { return f.what.contains(part); });
        };
        EXPECT_EQ(foundFor(QStringLiteral("timedRows")), c.found) << test::describe(findings).toStdString();
        EXPECT_EQ(foundFor(QStringLiteral("searchField")), c.found) << test::describe(findings).toStdString();
        EXPECT_EQ(foundFor(QStringLiteral("messageEditor")), c.found) << test::describe(findings).toStdString();
        if (c.found) {
            for (const test::ContrastFinding &f : findings) {
                EXPECT_GT(f.ratio, 2.5) << f.what.toStdString();
                EXPECT_LT(f.ratio, 3.5) << f.what.toStdString();
            }
        }
        // Each of the two rows, the field and the editor.
        EXPECT_EQ(findings.size(), c.found ? 4 : 0) << test::describe(findings).toStdString();
    }
}

TEST(PaintedTextContrast, AGaugesTrackAndFillAreNoTextAnOutlinedGlyphIs)
{
    // #bbbbbb on white is about 1.9:1: faint for a glyph, not a text the gauge would hold.
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    window.setPalette(palette);
    auto *layout = new QVBoxLayout(&window);
    auto *list = new QListView;
    list->setObjectName(QStringLiteral("gaugeRows"));
    QStringListModel model({ QStringLiteral("Weekly planning"), QStringLiteral("Trip to Lisbon") });
    list->setModel(&model);
    GaugeRowDelegate delegate(QColor(0xbb, 0xbb, 0xbb));
    list->setItemDelegate(&delegate);
    list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(list);
    window.resize(420, 200);
    window.show();
    QCoreApplication::processEvents();

    const QList<test::ContrastFinding> findings = test::lowContrastText(&window);
    // One finding a row: its glyph at the right, needing 3:1; the gauge at the left is none.
    ASSERT_EQ(findings.size(), 2) << test::describe(findings).toStdString();
    for (const test::ContrastFinding &f : findings) {
        EXPECT_EQ(f.minimum, 3.0) << f.what.toStdString();
        const int x = QStringView(f.what).mid(f.what.lastIndexOf(QLatin1String("at ")) + 3).split(u',')[0].toInt();
        EXPECT_GT(x, 300) << f.what.toStdString();
    }
}
