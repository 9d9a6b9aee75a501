// The General pane of a development run (`make run`): the development gateway, its native
// `vantrel` tool first on the PATH beside a node too old for a node gateway, the app attach-only
// and WhatsApp linked. The pane says nothing that cannot apply to that run, and nothing the
// Channels tab contradicts.
#include "Vantrel/ChannelsPane/ChannelStatusTexts.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"
#include "Vantrel/Support/Widgets/SettingsPaneRegistry.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include "../MainWindow/MainWindowHarness.h"
#include "../Support/DevelopmentRunPanes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace vantrel;
using test::waitUntil;

TEST(GeneralSettingsDevelopmentRun, SaysOnlyWhatAppliesAndAgreesWithChannels)
{
    KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
    test::MainWindowHarness h;
    h.signIn();
    test::DevelopmentRunPanes panes(*h.gateway, *h.connection, h.state);
    ASSERT_TRUE(panes.start());
    std::unique_ptr<QWidget> widget(SettingsPaneRegistry::make(SettingsPage::of(SettingsTab::general), nullptr));
    auto *pane = qobject_cast<GeneralSettings *>(widget.get());
    ASSERT_TRUE(pane);
    pane->resize(900, 1400);
    pane->show();
    // The gateway check and the readiness refresh the pane starts when shown.
    const GeneralSettingsModel &model = pane->model();
    ASSERT_TRUE(waitUntil(
        [&model] {
            return model.gatewayStatus().kind.kind != GatewayEnvironmentKind::Case::checking
                && !model.runtimeStateDir().isEmpty();
        },
        30000));
    QStringList shown;
    for (const QLabel *label : pane->findChildren<QLabel *>())
        if (label->isVisibleTo(pane) && !label->text().isEmpty())
            shown << label->text();
    const QString all = shown.join(QLatin1Char('\n'));

    // The development gateway is a native program: an older node is no reason for a warning.
    EXPECT_EQ(model.gatewayStatus().kind.kind, GatewayEnvironmentKind::Case::ok)
        << model.gatewayStatus().message.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Upgrade Node"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Found node"))) << all.toStdString();
    EXPECT_FALSE(model.gatewayStatus().nodeVersion.has_value());

    // Its service is not loaded (an attach-only app installs none): nothing says it auto-starts.
    EXPECT_TRUE(all.contains(QStringLiteral("Gateway service: Not loaded"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("auto-starts"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Attach-only"))) << all.toStdString();

    // The gateway the pane attached to has WhatsApp linked exactly when the Channels tab says so.
    ASSERT_TRUE(test::runVoidTask(panes.channels().refresh(true)));
    ASSERT_TRUE(panes.channels().snapshot());
    const QString channelsSays = channelstatus::channelSummary(panes.channels().snapshot(), QStringLiteral("whatsapp"));
    EXPECT_NE(channelsSays, QStringLiteral("Not linked"));
    EXPECT_TRUE(all.contains(QStringLiteral("WhatsApp linked"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("WhatsApp not linked"))) << all.toStdString();

    widget.reset();
    test::runVoidTask(h.connection->shutdown());
    QCoreApplication::sendPostedEvents();
}
