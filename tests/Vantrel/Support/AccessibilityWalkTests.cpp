// A screen reader walking the accessibility tree while the app builds its windows: every event
// the app reports walks the whole window as Orca does on each focus change, so a widget handed
// to accessibility before it is made, or after it is gone, faults here. The General pane is
// built (as the settings window builds it on first showing) and every settings pane is shown
// once. Accessibility reports events only where the desktop's bridge is on: the ctest entry runs
// this under a virtual X server with a session bus and the bridge forced on.

#include "AccessibilityWalk.h"

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/App/SettingsPanesRegistration.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"
#include "Vantrel/Instances/InstancesStore.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/SettingsPanes/Widgets/SettingsPanesView.h"
#include "Vantrel/Shell/DeepLinkHandler.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/SettingsTabRouter.h"
#include "Vantrel/Support/Widgets/SettingsPaneRegistry.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include "GeneralPanePreview.h"
#include "SettingsPanesRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QVBoxLayout>

using namespace vantrel;

namespace {

// Only where Qt runs on a desktop with an accessibility bus (VantrelTests.AccessibilityWalk runs
// these under X with a session bus); quick to say no elsewhere.
bool bridgeOn()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && test::switchOnDesktopAccessibility();
}

} // namespace

TEST(AccessibilityWalk, TheGeneralPaneBuiltWhileAReaderWalks)
{
    if (!bridgeOn())
        GTEST_SKIP() << "no accessibility bridge here (run by VantrelTests.AccessibilityWalk under X)";
    test::IsolatedEnvironment isolated;
    KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
    auto defaults = std::make_shared<UserDefaults>();
    AppState state { true };
    AuthStore auth(defaults);
    test::ScreenReaderWalker reader;
    for (int round = 0; round < 3; ++round) {
        QWidget host;
        host.setPalette(VantrelTheme::palette());
        auto *layout = new QVBoxLayout(&host);
        host.resize(680, 700);
        host.show();
        QCoreApplication::processEvents();
        auto *pane = new GeneralSettings(test::generalPanePreview(state, auth, defaults), &host);
        layout->addWidget(pane);
        QCoreApplication::processEvents();
        EXPECT_GT(test::walkAccessibilityTree(&host), 40);
    }
    EXPECT_GT(reader.walks(), 10) << "the reader saw the pane being built";
}

TEST(AccessibilityWalk, EverySettingsPaneShownWhileAReaderWalks)
{
    if (!bridgeOn())
        GTEST_SKIP() << "no accessibility bridge here (run by VantrelTests.AccessibilityWalk under X)";
    test::IsolatedEnvironment isolated;
    KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
    AppState state(true);
    state.setDebugPaneEnabled(true);
    test::SettingsPanesRig rig(state);
    // The Debug pane shows the deep-link key.
    DeepLinkHandler links(nullptr, nullptr);
    SharedInstance<DeepLinkHandler>::Scoped linksScope(links);
    {
        test::ScreenReaderWalker reader;
        SettingsPanesView view(&state);
        view.resize(980, 700);
        view.show();
        QCoreApplication::processEvents();
        for (const SettingsTab tab : allSettingsTabs) {
            SCOPED_TRACE(int(tab));
            view.select(SettingsPage::of(tab));
            QCoreApplication::processEvents();
            EXPECT_GT(test::walkAccessibilityTree(&view), 20);
        }
        EXPECT_GT(reader.walks(), 20);
    }
}
