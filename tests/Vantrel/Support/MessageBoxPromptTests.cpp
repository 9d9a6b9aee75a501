// Message boxes that ask without a nested event loop: the asking code gets control back at
// once and resumes only when the box is answered.
#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <optional>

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

// A box stands over the window that caused it: the one named, else the app's window the user
// is in; it is not that window's child, so closing the window neither closes nor answers it.
TEST(MessageBoxPrompt, ABoxIsTransientForTheWindowThatCausedIt)
{
    QWidget named;
    named.resize(200, 100);
    named.winId();
    auto active = std::make_unique<QWidget>();
    active->resize(200, 100);
    active->show();
    active->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == active.get(); }));

    MessageBoxPrompt::show(
        QMessageBox::Information, QStringLiteral("Notice"), QStringLiteral("text"), named.windowHandle());
    QPointer<QMessageBox> box = openBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowHandle()->transientParent(), named.windowHandle());
    EXPECT_EQ(box->parentWidget(), nullptr);
    box->accept();
    ASSERT_TRUE(test::waitUntil([&] { return !box; }));

    // Named none: the window the user is in.
    active->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == active.get(); }));
    std::optional<bool> answer;
    auto ask = [&]() -> QCoro::Task<void> {
        answer = co_await MessageBoxPrompt::ask(QMessageBox::Warning, QStringLiteral("Delete?"), QStringLiteral("x"),
            QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    };
    auto asking = ask();
    box = openBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowHandle()->transientParent(), active->windowHandle());
    active.reset();
    EXPECT_TRUE(box);
    EXPECT_FALSE(answer);
    box->reject();
    EXPECT_TRUE(test::waitUntil([&] { return answer.has_value() && !box; }));
    EXPECT_EQ(answer, false);
}
