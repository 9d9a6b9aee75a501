// The application's pairing alert, offscreen.
#include "Vantrel/Pairing/Widgets/MessageBoxAlertPresenter.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::waitUntil;

namespace {

QAbstractButton *button(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

TEST(MessageBoxAlertPresenter, ButtonsMapToResponsesAndTheAppCanEndIt)
{
    MessageBoxAlertPresenter presenter(nullptr, std::chrono::milliseconds(1));
    for (const auto &[text, expected] : { std::pair { QStringLiteral("Later"), 1000 },
             std::pair { QStringLiteral("Approve"), 1001 }, std::pair { QStringLiteral("Reject"), 1002 } }) {
        std::optional<int> answer;
        const auto handle = presenter.present(QStringLiteral("Allow node to connect?"),
            QStringLiteral("Name: <b>x</b>"), [&answer](int response) { answer = response; });
        QMessageBox *box = presenter.box(handle);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isModal());
        EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        auto *info = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->textFormat(), Qt::PlainText);
        ASSERT_NE(button(box, text), nullptr);
        ASSERT_TRUE(waitUntil([&] { return presenter.acceptsInput(handle); }));
        button(box, text)->click();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, expected);
    }
    std::optional<int> answer;
    const auto handle = presenter.present(QStringLiteral("t"), QStringLiteral("i"), [&](int r) { answer = r; });
    presenter.end(handle);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, -1001);
    presenter.end(handle); // already over: nothing
}

// "Approve" is the default button: keys pressed as the alert appears (the user was typing
// elsewhere) and clicks before it has been in front for its guard answer nothing and are not
// kept; after the guard, Return approves.
TEST(MessageBoxAlertPresenter, TakesNoKeyUntilItHasBeenInFront)
{
    MessageBoxAlertPresenter presenter(nullptr, std::chrono::milliseconds(300));
    std::optional<int> answer;
    const auto handle = presenter.present(
        QStringLiteral("Allow device to connect?"), QStringLiteral("Device: x"), [&](int r) { answer = r; });
    QMessageBox *box = presenter.box(handle);
    ASSERT_NE(box, nullptr);
    QPointer<QMessageBox> alive(box);
    EXPECT_EQ(box->defaultButton(), button(box, QStringLiteral("Approve")));
    for (const QString &text : { QStringLiteral("Later"), QStringLiteral("Approve"), QStringLiteral("Reject") })
        EXPECT_FALSE(button(box, text)->isEnabled()) << text.toStdString();
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape, Qt::Key_A }) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
        QTest::keyClick(target, key);
    }
    for (const QString &text : { QStringLiteral("Later"), QStringLiteral("Approve"), QStringLiteral("Reject") })
        QTest::mouseClick(button(box, text), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(box->isVisible());

    ASSERT_TRUE(waitUntil([&] { return presenter.acceptsInput(handle); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value()) << "a key typed before the guard was kept for later";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, PairingAlertResponse::approve);
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
}

// The launch shows the node's and the device's alert at once: the second lies one step lower and
// to the right, not exactly on the first.
TEST(MessageBoxAlertPresenter, AlertsShownTogetherCascade)
{
    MessageBoxAlertPresenter presenter;
    // Alike in size, so that only the cascade tells their places apart.
    const auto first = presenter.present(QStringLiteral("Allow node to connect?"), QStringLiteral("a"), [](int) {});
    const auto second = presenter.present(QStringLiteral("Allow node to connect?"), QStringLiteral("b"), [](int) {});
    QMessageBox *a = presenter.box(first);
    QMessageBox *b = presenter.box(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int step = MessageBoxAlertPresenter::cascadeStep;
    EXPECT_EQ(b->pos(), a->pos() + QPoint(step, step));
    // With the first answered, the next one takes its free place, not the second's.
    const QPoint firstPlace = a->pos();
    presenter.end(first);
    ASSERT_TRUE(waitUntil([&] { return presenter.box(first) == nullptr; }));
    const auto third = presenter.present(QStringLiteral("Allow node to connect?"), QStringLiteral("c"), [](int) {});
    ASSERT_NE(presenter.box(third), nullptr);
    EXPECT_EQ(presenter.box(third)->pos(), firstPlace);
    presenter.end(second);
    presenter.end(third);
}

} // namespace
