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
