#include "MenuFakes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
using C = MenuRow::StatusColor;

namespace {
struct MenuContentRig
{
    FakeInputs inputs;
    FakeActivity activity;
    FakeActions actions;
    MenuContent content { &inputs, &activity, &actions, 5 };

    QStringList titles() const
    {
        QStringList out;
        for (const auto &r : content.rows())
            out << (r.isSeparator() ? QStringLiteral("---") : r.title);
        return out;
    }
    const MenuRow row(const QString &title) const
    {
        for (const auto &r : content.rows()) {
            if (r.title == title)
                return r;
        }
        return {};
    }
};
} // namespace

TEST(MenuContentTests, ItemsInOrder)
{
    MenuContentRig rig;
    EXPECT_EQ(rig.titles(),
        (QStringList { QStringLiteral("Vantrel Active"), QStringLiteral("---"), QStringLiteral("Open Vantrel"),
            QStringLiteral("Quick Chat"), QStringLiteral("Talk Mode"), QStringLiteral("---"),
            QString::fromUtf8("Settings\u2026"), QStringLiteral("About Vantrel"), QStringLiteral("Quit") }));
    rig.inputs.updater = true;
    rig.inputs.talk = true;
    EXPECT_TRUE(rig.titles().contains(QStringLiteral("Check for Updates\u2026")));
    EXPECT_TRUE(rig.titles().contains(QStringLiteral("Stop Talk Mode")));
    rig.inputs.ready = true;
    rig.row(QStringLiteral("Update ready, restart now?")).trigger();
    rig.row(QStringLiteral("Open Vantrel")).trigger();
    rig.row(QString::fromUtf8("Settings\u2026")).trigger();
    rig.row(QStringLiteral("About Vantrel")).trigger();
    rig.row(QStringLiteral("Stop Talk Mode")).trigger();
    EXPECT_EQ(rig.actions.calls,
        (QStringList { QStringLiteral("update"), QStringLiteral("main reset"), QStringLiteral("settings"),
            QStringLiteral("settings"), QStringLiteral("talk 0") }));
    EXPECT_EQ(rig.row(QStringLiteral("Open Vantrel")).shortcut, QStringLiteral("Ctrl+Shift+J"));
}

TEST(MenuContentTests, ModeTitlesAndPauseSwitch)
{
    MenuContentRig rig;
    const std::pair<MenuConnectionMode, const char *> modes[] = {
        { MenuConnectionMode::unconfigured, "Vantrel Not Configured" },
        { MenuConnectionMode::local, "Vantrel Active" },
        { MenuConnectionMode::cloud, "Cloud Vantrel Active" },
        { MenuConnectionMode::remote, "Remote Vantrel Active" },
    };
    for (const auto &[mode, title] : modes) {
        rig.inputs.mode = mode;
        const auto header = rig.content.rows().first();
        EXPECT_EQ(header.title, QString::fromUtf8(title));
        EXPECT_EQ(header.enabled, mode != MenuConnectionMode::unconfigured);
        for (const auto &r : rig.content.rows())
            EXPECT_TRUE(r.kind != MenuRow::Kind::action || r.enabled);
    }
    rig.inputs.mode = MenuConnectionMode::local;
    rig.inputs.paused = true;
    auto header = rig.content.rows().first();
    EXPECT_EQ(header.checked, false);
    EXPECT_EQ(header.title, QStringLiteral("Vantrel Active"));
    header.trigger();
    EXPECT_FALSE(rig.inputs.paused);
}

TEST(MenuContentTests, StatusLines)
{
    MenuContentRig rig;
    EXPECT_EQ(rig.content.healthStatus(), (MenuRow::StatusLine { QStringLiteral("Health pending"), C::secondary }));
    rig.inputs.healthValue.state = HealthState::ok();
    rig.inputs.healthValue.lastSuccess = rig.inputs.clock.addSecs(-330);
    EXPECT_EQ(rig.content.healthStatus(),
        (MenuRow::StatusLine { QString::fromUtf8("Health ok \u00b7 checked 5m ago"), C::green }));
    rig.inputs.healthValue.state = HealthState::degraded(QStringLiteral("channel down"));
    EXPECT_EQ(rig.content.healthStatus(),
        (MenuRow::StatusLine { QString::fromUtf8("channel down \u00b7 checked 5m ago"), C::orange }));
    rig.inputs.healthValue.degradedSummary = QStringLiteral("2 channels down");
    EXPECT_EQ(rig.content.healthStatus().text, QString::fromUtf8("2 channels down \u00b7 checked 5m ago"));
    rig.inputs.healthValue.isRefreshing = true;
    EXPECT_EQ(rig.content.healthStatus(),
        (MenuRow::StatusLine { QString::fromUtf8("Health check running\u2026"), C::orange }));
    rig.inputs.healthValue.state = HealthState::notConfigured();
    rig.inputs.healthValue.isRefreshing = false;
    EXPECT_EQ(rig.content.healthStatus(), (MenuRow::StatusLine { QStringLiteral("Health: login required"), C::red }));
    rig.activity.activity = WorkActivity { SessionRole::other, QStringLiteral("Reading notes.md") };
    rig.inputs.healthValue.isRefreshing = true;
    EXPECT_EQ(rig.content.healthStatus(),
        (MenuRow::StatusLine { QString::fromUtf8("Other \u00b7 Reading notes.md"), C::gray }));
    rig.activity.activity->role = SessionRole::main;
    EXPECT_EQ(rig.content.healthStatus().color, C::accent);
}

TEST(MenuContentTests, PairingLines)
{
    MenuContentRig rig;
    rig.inputs.nodePending = 3;
    rig.inputs.nodeRepairs = 1;
    rig.inputs.devicePending = 2;
    const auto lines = rig.content.rows().first().statusLines;
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].text, QString::fromUtf8("Pairing approval pending (3) \u00b7 1 repair"));
    EXPECT_EQ(lines[1].color, C::orange);
    EXPECT_EQ(lines[2].text, QStringLiteral("Device pairing pending (2)"));
    // Each pending line brings its alert back; the health line only tells.
    EXPECT_FALSE(lines[0].trigger);
    ASSERT_TRUE(lines[1].trigger && lines[2].trigger);
    lines[2].trigger();
    lines[1].trigger();
    EXPECT_EQ(rig.actions.calls, (QStringList { QStringLiteral("review devices"), QStringLiteral("review nodes") }));
}

TEST(MenuContentTests, VoiceUnsupported)
{
    MenuContentRig rig;
    rig.inputs.voiceSupported = false;
    rig.inputs.pushToTalk = true;
    rig.inputs.plinder = true;
    const auto talk = rig.row(QStringLiteral("Talk Mode"));
    EXPECT_FALSE(talk.enabled);
    EXPECT_DOUBLE_EQ(talk.opacity, 0.5);
    rig.content.appear();
    EXPECT_EQ(rig.actions.calls, (QStringList { QStringLiteral("hotkey 0"), QStringLiteral("shortcuts 0") }));
    EXPECT_TRUE(rig.content.availableMics().isEmpty());
    EXPECT_TRUE(rig.inputs.micNames.isEmpty());
}

TEST(MenuContentTests, MicrophonesSortedFilteredAndDebounced)
{
    MenuContentRig rig;
    rig.inputs.plinder = true;
    rig.inputs.micID = QStringLiteral("u2");
    rig.actions.mics = { { QStringLiteral("u1"), QStringLiteral("zeta") },
        { QStringLiteral("u2"), QStringLiteral("Alpha") }, { QStringLiteral("u3"), QStringLiteral("beta") } };
    rig.actions.alive = { QStringLiteral("u1"), QStringLiteral("u2") };
    rig.content.appear();
    ASSERT_EQ(rig.content.availableMics().size(), 2);
    EXPECT_EQ(rig.content.availableMics()[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(rig.inputs.micNames.last(), QStringLiteral("Alpha"));

    // The saved microphone is unplugged; several changes in a burst reload once.
    rig.actions.mics.removeAt(1);
    const int loads = rig.actions.micLoads;
    rig.content.audioDevicesChanged();
    rig.content.audioDevicesChanged();
    rig.content.audioDevicesChanged();
    vantrel::test::waitUntil([&] { return rig.actions.micLoads > loads; });
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.actions.micLoads, loads + 1);
    EXPECT_EQ(rig.inputs.micNames.last(), QString());
    rig.content.disappear();
}
