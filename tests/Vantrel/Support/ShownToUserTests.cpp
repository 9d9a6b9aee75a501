// A view's own timers run only while the view is in front of the user: not in a hidden window,
// not in a minimised one, not on a page of a stack that is not current.

#include "TestSupport.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/ShownToUser.h"
#include "Vantrel/VoiceSettings/Widgets/VoiceWakeTestCard.h"
#include "ViewTimers.h"

#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// A plain view whose clock the helper drives.
class ClockView : public QWidget
{
public:
    explicit ClockView(QWidget *parent)
        : QWidget(parent)
    {
        auto *clock = new QTimer(this);
        clock->setInterval(1000);
        (new ShownToUser(this))->drive(clock);
    }
};

struct ViewCase
{
    const char *name;
    std::function<QWidget *(QWidget *parent)> make;
};

const ViewCase views[] = {
    { "a view driving its clock", [](QWidget *parent) -> QWidget * { return new ClockView(parent); } },
    { "a busy spinner", [](QWidget *parent) -> QWidget * { return new BusySpinner(22, parent); } },
    { "the voice wake test card while a test listens",
        [](QWidget *parent) -> QWidget * {
            auto *card = new VoiceWakeTestCard(parent);
            card->present(VoiceWakeTestState::listening(), true, QStringLiteral("vantrel"), std::nullopt);
            return card;
        } },
};

// A window whose stack shows the view on its first page, a blank second page behind it.
struct Window
{
    explicit Window(const ViewCase &c)
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        stack = new QStackedWidget(window.get());
        layout->addWidget(stack);
        view = c.make(stack);
        stack->addWidget(view);
        stack->addWidget(new QWidget(stack));
        window->resize(400, 300);
        window->show();
    }
    std::unique_ptr<QWidget> window;
    QStackedWidget *stack = nullptr;
    QWidget *view = nullptr;
};

struct Away
{
    const char *name;
    std::function<void(Window &)> leave;
    std::function<void(Window &)> back;
};

const Away aways[] = {
    { "the window hidden", [](Window &w) { w.window->hide(); }, [](Window &w) { w.window->show(); } },
    { "the window minimised", [](Window &w) { w.window->showMinimized(); }, [](Window &w) { w.window->showNormal(); } },
    { "another page current", [](Window &w) { w.stack->setCurrentIndex(1); },
        [](Window &w) { w.stack->setCurrentIndex(0); } },
};

} // namespace

TEST(ShownToUserTests, AViewsClocksTickOnlyWhileItIsInFrontOfTheUser)
{
    for (const ViewCase &c : views) {
        for (const Away &away : aways) {
            SCOPED_TRACE(std::string(c.name) + ", " + away.name);
            Window w(c);
            ASSERT_TRUE(waitUntil([&] { return w.window->isVisible(); }));
            EXPECT_TRUE(ShownToUser::isShown(w.view));
            EXPECT_TRUE(viewTicks(*w.view)) << "shown, it does not tick";
            away.leave(w);
            QCoreApplication::processEvents();
            EXPECT_FALSE(ShownToUser::isShown(w.view));
            EXPECT_FALSE(viewTicks(*w.view)) << "it ticks away from the user";
            away.back(w);
            QCoreApplication::processEvents();
            EXPECT_TRUE(ShownToUser::isShown(w.view));
            EXPECT_TRUE(viewTicks(*w.view)) << "back in front of the user, it does not tick";
        }
    }
}

TEST(ShownToUserTests, ATimerWantedOnlySometimesRunsOnlyThenAndOnlyWhileShown)
{
    // Declared before the window, so that the window's going (which hides the view) finds them.
    QList<bool> changes;
    bool wanted = false;
    QTimer timer;
    timer.setInterval(1000);
    QWidget window;
    auto *view = new QWidget(&window);
    auto *shown = new ShownToUser(view);
    shown->drive(&timer, [&] { return wanted; });
    QObject::connect(shown, &ShownToUser::shownChanged, [&](bool now) { changes << now; });
    window.show();
    EXPECT_FALSE(timer.isActive());
    wanted = true;
    shown->update();
    EXPECT_TRUE(timer.isActive());
    window.hide();
    EXPECT_FALSE(timer.isActive());
    window.show();
    EXPECT_TRUE(timer.isActive());
    wanted = false;
    shown->update();
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(changes, (QList<bool> { true, false, true }));
}
