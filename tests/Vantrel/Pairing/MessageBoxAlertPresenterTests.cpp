// The application's pairing alert, offscreen.
#include "Vantrel/Pairing/Widgets/MessageBoxAlertPresenter.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>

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
    MessageBoxAlertPresenter presenter;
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

} // namespace
