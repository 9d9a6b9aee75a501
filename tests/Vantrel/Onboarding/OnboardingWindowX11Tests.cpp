// The onboarding window on a laptop's X desktop (openbox, a panel keeping its strip), where the
// window is as tall as the free area lets it be: it is sized before the window manager has it,
// with a guessed frame, and once framed only made smaller, never taller (a mapped window made
// taller raced with the window manager's answer to the size it was shown at, and Qt kept that
// older size while the server had the new one). Shown again, it is sized with the frame it
// had, so its frame fills the free area's height. Runs on a desktop of its own (X11TrayDesktop).

#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWindow.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include "VantrelProtocol/AnyCodable.h"

#include "../Support/DesktopPlacement.h"
#include "../Support/EventLoopWaits.h"
#include "../Support/X11TrayDesktop.h"
#include "TestSupport.h"

#include <QResizeEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vantrel;
using namespace vantrel::test;

namespace OnboardingWindowX11Tests {

// The heights the window is given while it is shown.
class HeightsSeen : public QObject
{
public:
    QList<int> heights;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            heights << static_cast<QResizeEvent *>(event)->size().height();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace OnboardingWindowX11Tests

TEST(OnboardingWindowX11Side, FramedTheWindowIsNeverMadeTallerAndShownAgainItFillsTheFreeArea)
{
    using namespace OnboardingWindowX11Tests;
    if (!onTraySide())
        GTEST_SKIP() << "started by OnboardingWindowX11.* on its own X server";
    AppControlsStyle::install();
    watchWindowRequests();
    const std::optional<QRect> freeArea = freeAreaBesideThePanel();
    ASSERT_TRUE(freeArea) << "the panel keeps no strip";
    const QRect area = *freeArea;

    QTemporaryDir folder;
    OnboardingWindow::Dependencies d;
    d.flow.connectionMode = [] { return ConnectionMode::remote; };
    d.workspace.loadConfig
        = []() -> QCoro::Task<protocol::AnyCodable::Object> { co_return protocol::AnyCodable::Object {}; };
    d.workspace.saveConfig = [](protocol::AnyCodable::Object) -> QCoro::Task<void> { co_return; };
    d.workspace.defaultFolder = [&folder] { return folder.filePath(QStringLiteral("workspace")); };
    d.workspace.connectionMode = [] { return ConnectionMode::remote; };
    const auto window = std::make_unique<OnboardingWindow>(std::move(d));
    HeightsSeen seen;
    window->installEventFilter(&seen);

    window->show();
    const int shownHeight = window->height();
    waitUntilPlaced(window.get());
    ASSERT_TRUE(waitUntil([&window] { return window->windowHandle()->frameMargins().top() > 0; }, 10000))
        << "never framed: " << describePlacement(window.get()).toStdString();
    const QRect frame = frameOnDesktop(window.get());
    // The laptop's free area is shorter than the window's full height: it is as tall as the
    // guessed frame let it be, and stays so.
    ASSERT_LT(frame.height(), OnboardingChrome::windowHeight) << "the screen is tall enough: nothing to fit";
    for (const int height : std::as_const(seen.heights))
        EXPECT_LE(height, shownHeight) << "made taller once shown: " << describePlacement(window.get()).toStdString();
    EXPECT_EQ(window->height(), shownHeight) << describePlacement(window.get()).toStdString();
    EXPECT_TRUE(area.contains(frame)) << describePlacement(window.get()).toStdString();

    // Shown again, with the frame it had: its frame as tall as the free area, inside it.
    window->hide();
    ASSERT_TRUE(settleEventLoop());
    seen.heights.clear();
    window->show();
    const int againHeight = window->height();
    waitUntilPlaced(window.get());
    const QRect again = frameOnDesktop(window.get());
    EXPECT_EQ(again.height(), area.height()) << describePlacement(window.get()).toStdString();
    EXPECT_TRUE(area.contains(again)) << describePlacement(window.get()).toStdString();
    for (const int height : std::as_const(seen.heights))
        EXPECT_LE(height, againHeight) << "made taller once shown: " << describePlacement(window.get()).toStdString();
}

TEST(OnboardingWindowX11, FramedTheWindowIsNeverMadeTallerAndShownAgainItFillsTheFreeArea)
{
    if (onTraySide())
        GTEST_SKIP() << "the desktop's side runs the other test";
    // A laptop's screen: the window is as tall as the free area lets it be.
    ScaledDesktop laptop;
    laptop.screen = QSize(1366, 768);
    runOnTrayDesktop(
        QStringLiteral("OnboardingWindowX11Side.FramedTheWindowIsNeverMadeTallerAndShownAgainItFillsTheFreeArea"),
        laptop);
}
