// Message boxes that ask without a nested event loop: the asking code gets control back at
// once and resumes only when the box is answered.
#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>

using namespace vantrel;

namespace {

QMessageBox *openBox()
{
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
}

} // namespace

TEST(MessageBoxPrompt, AskReturnsAtOnceAndResumesOnTheAnswer)
{
    struct Case
    {
        const char *name;
        bool accept;
    };
    for (const Case c : { Case { "accepted", true }, Case { "cancelled", false } }) {
        std::optional<bool> answer;
        auto ask = [&]() -> QCoro::Task<void> {
            answer = co_await MessageBoxPrompt::ask(QMessageBox::Warning, QStringLiteral("Delete?"),
                QStringLiteral("<b>outside</b>"), QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        };
        auto asking = ask();
        EXPECT_FALSE(answer) << c.name;
        QPointer<QMessageBox> box = openBox();
        ASSERT_TRUE(box) << c.name;
        EXPECT_FALSE(box->informativeText().contains(QStringLiteral("<b>"))) << c.name; // escaped
        QAbstractButton *button = nullptr;
        for (QAbstractButton *candidate : box->buttons()) {
            const bool isAccept = candidate->text() == QStringLiteral("Delete");
            if (isAccept == c.accept)
                button = candidate;
        }
        ASSERT_TRUE(button) << c.name;
        button->click();
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value() && !box; })) << c.name;
        EXPECT_EQ(answer, c.accept) << c.name;
    }
}

TEST(MessageBoxPrompt, ShowReturnsAtOnce)
{
    MessageBoxPrompt::show(QMessageBox::Information, QStringLiteral("Notice"), QStringLiteral("text"));
    QPointer<QMessageBox> box = openBox();
    ASSERT_TRUE(box);
    box->accept();
    EXPECT_TRUE(test::waitUntil([&] { return !box; }));
}
