// Message boxes that ask without a nested event loop: the asking code gets control back at
// once and resumes only when the box is answered.
#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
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

// A question with a guard takes no key and no click until it has been in front for it: keys
// typed elsewhere as it appears answer nothing and are not kept for later.
TEST(MessageBoxPrompt, AGuardedQuestionTakesNoKeyUntilItHasBeenInFront)
{
    std::optional<bool> answer;
    auto ask = [&]() -> QCoro::Task<void> {
        answer = co_await MessageBoxPrompt::ask(QMessageBox::Warning, QStringLiteral("Run Vantrel agent?"),
            QStringLiteral("text"), QStringLiteral("Run"), QMessageBox::AcceptRole, nullptr,
            std::chrono::milliseconds(300));
    };
    auto asking = ask();
    QPointer<QMessageBox> box = openBox();
    ASSERT_TRUE(box);
    QAbstractButton *run = nullptr;
    for (QAbstractButton *candidate : box->buttons()) {
        EXPECT_FALSE(candidate->isEnabled()) << candidate->text().toStdString();
        if (candidate->text() == QStringLiteral("Run"))
            run = candidate;
    }
    ASSERT_TRUE(run);
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape }) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : box.data();
        QTest::keyClick(target, key);
    }
    QTest::mouseClick(run, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(box);
    ASSERT_TRUE(test::waitUntil([&] { return run->isEnabled(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value()) << "a key typed before the guard was kept for later";
    run->click();
    EXPECT_TRUE(test::waitUntil([&] { return answer.has_value() && !box; }));
    EXPECT_EQ(answer, true);
}
