// Two items beside each other where the width holds both, else below each other: at every width
// the window around them is given the height they take there, nothing overlaps and nothing is
// cut, however the window came to its size.
#include "Vantrel/Support/Widgets/BesideOrBelowLayout.h"

#include "EventLoopWaits.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace vantrel;

namespace BesideOrBelowLayoutTests {

struct Card
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLabel *intro = nullptr;
    QLabel *caption = nullptr;
    QPushButton *link = nullptr;
    QLineEdit *field = nullptr;
    BesideOrBelowLayout *row = nullptr;

    explicit Card(int pixelSize)
    {
        QFont font;
        font.setPixelSize(pixelSize);
        window->setFont(font);
        auto *column = new QVBoxLayout(window.get());
        intro = new QLabel(QStringLiteral("Words above the row that wrap when the window is narrow enough"));
        intro->setWordWrap(true);
        column->addWidget(intro);
        row = new BesideOrBelowLayout();
        caption = new QLabel(QStringLiteral("Dashboard URL:"));
        link = new QPushButton(QStringLiteral("https://work-station.tail1234.ts.net/ui/"));
        link->setFlat(true);
        row->addWidget(caption);
        row->addWidget(link);
        column->addLayout(row);
        field = new QLineEdit(QStringLiteral("correct horse"));
        column->addWidget(field);
    }

    QList<QWidget *> shown() const
    {
        QList<QWidget *> widgets;
        for (QWidget *widget : { static_cast<QWidget *>(intro), static_cast<QWidget *>(caption),
                 static_cast<QWidget *>(link), static_cast<QWidget *>(field) }) {
            if (widget->isVisible())
                widgets.append(widget);
        }
        return widgets;
    }

    void expectWhole(const char *how) const
    {
        const QList<QWidget *> widgets = shown();
        for (QWidget *widget : widgets) {
            EXPECT_TRUE(window->rect().contains(widget->geometry()))
                << how << ": " << widget->metaObject()->className() << " leaves the window";
            const int needed
                = widget->hasHeightForWidth() ? widget->heightForWidth(widget->width()) : widget->sizeHint().height();
            EXPECT_GE(widget->height(), needed) << how << ": " << widget->metaObject()->className() << " is cut";
        }
        EXPECT_EQ(link->width(), link->sizeHint().width()) << how << ": the address is cut";
        EXPECT_EQ(caption->width(), caption->sizeHint().width()) << how;
        for (qsizetype i = 0; i < widgets.size(); ++i) {
            for (qsizetype j = i + 1; j < widgets.size(); ++j)
                EXPECT_FALSE(widgets[i]->geometry().intersects(widgets[j]->geometry())) << how << ": overlap";
        }
    }
};

bool beside(const Card &card)
{
    return card.link->geometry().top() < card.caption->geometry().bottom();
}

} // namespace BesideOrBelowLayoutTests

namespace B = BesideOrBelowLayoutTests;

TEST(BesideOrBelowLayout, EachWidthGivesTheRowTheHeightItTakesThere)
{
    for (const int pixelSize : { 13, 19, 26 }) {
        B::Card card(pixelSize);
        card.window->show();
        const int least = card.window->minimumSizeHint().width();
        const int oneLine = card.caption->sizeHint().width() + card.link->sizeHint().width();
        for (const int width : { least, least + 1, oneLine - 1, oneLine + 40, oneLine + 400 }) {
            const QString how = QStringLiteral("%1 px font at width %2").arg(pixelSize).arg(width);
            card.window->resize(std::max(width, least), 10);
            card.window->resize(card.window->width(), card.window->heightForWidth(card.window->width()));
            ASSERT_TRUE(test::settleEventLoop());
            card.expectWhole(qPrintable(how));
            const int room = card.window->contentsRect().width() - card.window->layout()->contentsMargins().left()
                - card.window->layout()->contentsMargins().right();
            EXPECT_EQ(B::beside(card), card.row->besideAt(room)) << qPrintable(how);
            if (width < oneLine) {
                EXPECT_FALSE(B::beside(card)) << qPrintable(how);
            } else if (width > oneLine + 40) {
                EXPECT_TRUE(B::beside(card)) << qPrintable(how);
            }
        }
        // At its preferred size the window shows the row on one line and whole.
        const int preferred = card.window->sizeHint().width();
        card.window->resize(preferred, card.window->heightForWidth(preferred));
        ASSERT_TRUE(test::settleEventLoop());
        card.expectWhole("at its preferred size");
        EXPECT_TRUE(B::beside(card)) << pixelSize;
    }
}

TEST(BesideOrBelowLayout, AHiddenItemTakesNoRoomAndTheRowNoneWhenBothAreHidden)
{
    B::Card card(13);
    card.window->show();
    card.link->hide();
    card.window->adjustSize();
    ASSERT_TRUE(test::settleEventLoop());
    EXPECT_EQ(card.window->width(), card.window->sizeHint().width());
    EXPECT_EQ(card.caption->width(), card.caption->sizeHint().width());

    card.caption->hide();
    const int withoutRow = card.window->sizeHint().height();
    card.caption->show();
    card.link->show();
    EXPECT_GT(card.window->sizeHint().height(), withoutRow);
    card.caption->hide();
    card.link->hide();
    EXPECT_EQ(card.window->sizeHint().height(), withoutRow);
}
