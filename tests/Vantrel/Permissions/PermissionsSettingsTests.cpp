#include "Vantrel/NodeMode/MacNodeLocationService.h"
#include "Vantrel/Permissions/LocationAccessModel.h"
#include "Vantrel/Permissions/PermissionGrantFlow.h"
#include "Vantrel/Permissions/PermissionPresentation.h"
#include "Vantrel/Permissions/Widgets/PermissionRow.h"
#include "Vantrel/Permissions/Widgets/PermissionStatusList.h"
#include "Vantrel/Permissions/Widgets/PermissionsSettings.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace vantrel;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

// What the grant flow did, with an ensure() the test answers.
struct FlowRecorder
{
    PermissionStatusMap answer;
    std::shared_ptr<AsyncPromise<bool>> hold;
    QList<Capability> ensured;
    QList<Capability> opened;
    int refreshes = 0;
    QList<int> sleeps;

    PermissionGrantFlow::Dependencies deps()
    {
        PermissionGrantFlow::Dependencies d;
        d.ensure = [this](QList<Capability> capabilities, bool interactive) -> QCoro::Task<PermissionStatusMap> {
            ensured += capabilities;
            Q_UNUSED(interactive)
            if (auto gate = hold)
                co_await gate->wait();
            PermissionStatusMap result = answer; // a copy (docs/coroutines.md, rule 1)
            co_return result;
        };
        d.openSettings = [this](Capability c) { opened.append(c); };
        d.refresh = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        d.sleep = [this](int ms) -> QCoro::Task<void> {
            sleeps.append(ms);
            co_return;
        };
        return d;
    }
};

} // namespace

TEST(PermissionGrantFlow, OpensSettingsOnlyWhenRefusedAndRefreshesFourTimes)
{
    for (const bool granted : { true, false }) {
        FlowRecorder r;
        r.answer = { { Capability::camera, granted } };
        PermissionGrantFlow flow(r.deps());
        ASSERT_TRUE(runVoidTask(flow.handle(Capability::camera)));
        EXPECT_EQ(r.ensured, QList<Capability> { Capability::camera });
        EXPECT_EQ(r.opened.size(), granted ? 0 : 1);
        EXPECT_EQ(r.refreshes, 4);
        EXPECT_EQ(r.sleeps, (QList<int> { 300, 900, 1800 }));
        EXPECT_FALSE(flow.pendingCapability());
    }
}

TEST(PermissionGrantFlow, ASecondGrantWhileOneIsPendingIsIgnored)
{
    FlowRecorder r;
    r.hold = AsyncPromise<bool>::create();
    PermissionGrantFlow flow(r.deps());
    test::startTask(flow.handle(Capability::camera));
    EXPECT_EQ(flow.pendingCapability(), Capability::camera);
    ASSERT_TRUE(runVoidTask(flow.handle(Capability::microphone)));
    EXPECT_EQ(r.ensured, QList<Capability> { Capability::camera });
    r.hold->resolve(true);
    EXPECT_TRUE(waitUntil([&] { return !flow.pendingCapability(); }));
}

TEST(PermissionRow, ShowsItsState)
{
    struct Row
    {
        bool status;
        bool pending;
        PermissionRow::State state;
        const char *caption;
    };
    const Row rows[] = {
        { true, false, PermissionRow::State::granted, "Granted" },
        { true, true, PermissionRow::State::granted, "Granted" },
        { false, true, PermissionRow::State::pending, "Checking…" },
        { false, false, PermissionRow::State::grantable, "Request access" },
    };
    for (const Row &row : rows) {
        PermissionRow view(Capability::microphone, row.status, row.pending, false);
        EXPECT_EQ(view.state(), row.state);
        bool found = false;
        for (QLabel *label : view.findChildren<QLabel *>())
            found = found || label->text() == QString::fromUtf8(row.caption);
        EXPECT_TRUE(found) << row.caption;
        EXPECT_EQ(view.grantButton()->isEnabled(), row.state == PermissionRow::State::grantable);
    }
}

// On Wayland the desktop asks at each screen capture: the row says so instead of "Granted".
TEST(PermissionPresentation, ScreenRecordingOnWaylandAsksEachTime)
{
    const PermissionPresentation wayland = PermissionPresentation::of(Capability::screenRecording, true);
    EXPECT_EQ(wayland.title, QStringLiteral("Screen Recording"));
    EXPECT_EQ(wayland.grantedCaption, QStringLiteral("Asks each time"));
    EXPECT_TRUE(wayland.explanation.contains(QStringLiteral("asks each time")));
    EXPECT_TRUE(wayland.explanation.contains(QStringLiteral("privacy settings")));
    EXPECT_EQ(PermissionPresentation::of(Capability::screenRecording, false).grantedCaption, QStringLiteral("Granted"));
    EXPECT_EQ(PermissionPresentation::of(Capability::screenRecording, false).explanation,
        QStringLiteral("Capture the screen for context or screenshots"));
    for (const Capability capability : CapabilityList::allCases) {
        if (capability == Capability::screenRecording)
            continue;
        EXPECT_EQ(PermissionPresentation::of(capability, true).explanation,
            PermissionPresentation::of(capability, false).explanation);
        EXPECT_EQ(PermissionPresentation::of(capability, true).grantedCaption, QStringLiteral("Granted"));
    }
}

TEST(PermissionStatusList, MissingEntriesReadAsNotGrantedAndGrantShowsChecking)
{
    FlowRecorder r;
    r.hold = AsyncPromise<bool>::create();
    PermissionStatusList list({ { Capability::notifications, true } }, r.deps());
    EXPECT_EQ(list.row(Capability::notifications)->state(), PermissionRow::State::granted);
    EXPECT_EQ(list.row(Capability::camera)->state(), PermissionRow::State::grantable);
    list.row(Capability::camera)->grantButton()->click();
    EXPECT_EQ(list.row(Capability::camera)->state(), PermissionRow::State::pending);
    list.row(Capability::location)->grantButton()->click();
    EXPECT_EQ(list.row(Capability::location)->state(), PermissionRow::State::grantable);
    EXPECT_EQ(r.ensured, QList<Capability> { Capability::camera });
    r.hold->resolve(true);
    EXPECT_TRUE(waitUntil([&] { return list.row(Capability::camera)->state() == PermissionRow::State::grantable; }));
    list.setStatus({ { Capability::camera, true } });
    EXPECT_EQ(list.row(Capability::camera)->state(), PermissionRow::State::granted);
    EXPECT_EQ(list.row(Capability::notifications)->state(), PermissionRow::State::grantable);
    const int before = r.refreshes;
    list.refreshButton()->click();
    EXPECT_TRUE(waitUntil([&] { return r.refreshes == before + 1; }));
}

TEST(PermissionsSettings, WarningIsPlainTextAndOnlyWhenGiven)
{
    PermissionsSettings::Inputs inputs;
    inputs.defaults = std::make_shared<UserDefaults>();
    PermissionsSettings without(inputs);
    EXPECT_EQ(without.identityWarning(), nullptr);
    inputs.permissionIdentityIssue = QStringLiteral("<b>not bold</b>");
    int onboarding = 0;
    inputs.showOnboarding = [&onboarding] { ++onboarding; };
    PermissionsSettings with(inputs);
    ASSERT_NE(with.identityWarning(), nullptr);
    EXPECT_EQ(with.identityWarning()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(with.identityWarning()->text().contains(QStringLiteral("<b>not bold</b>")));
    with.restartOnboardingButton()->click();
    EXPECT_EQ(onboarding, 1);
}

TEST(LocationAccess, ModesRevertWhenNotAllowed)
{
    auto defaults = std::make_shared<UserDefaults>();
    QList<bool> asked; // "always" flags
    LocationAuthorization answer = LocationAuthorization::authorizedWhenInUse;
    LocationAccessModel model(defaults, [&](bool always) -> QCoro::Task<LocationAuthorization> {
        asked.append(always);
        auto copy = answer; // a copy: co_return moves from what it names
        co_return copy;
    });
    model.shown();
    EXPECT_EQ(model.locationModeRaw(), QStringLiteral("off"));
    EXPECT_FALSE(model.preciseAvailable());
    EXPECT_TRUE(model.preciseEnabled());

    QSignalSpy finished(&model, &LocationAccessModel::modeRequestFinished);
    model.setLocationModeRaw(QStringLiteral("whileUsing"));
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(model.locationModeRaw(), QStringLiteral("whileUsing"));
    EXPECT_TRUE(model.preciseAvailable());

    // "Always" while only when-in-use is allowed: back to "whileUsing", which asks again.
    model.setLocationModeRaw(QStringLiteral("always"));
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 3; }));
    EXPECT_EQ(model.locationModeRaw(), QStringLiteral("whileUsing"));
    EXPECT_EQ(asked, (QList<bool> { false, true, false }));

    // "Off" asks nothing; an unknown stored text asks nothing and disables precise location.
    model.setLocationModeRaw(QStringLiteral("off"));
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 4; }));
    model.setLocationModeRaw(QStringLiteral("sometimes"));
    EXPECT_EQ(asked.size(), 3);
    EXPECT_FALSE(model.preciseAvailable());
    EXPECT_EQ(defaults->string(LocationAccessModel::modeKey), QStringLiteral("sometimes"));
}

TEST(LocationAccess, StoresTheModesRawValueWhereNodeModeReadsIt)
{
    auto defaults = std::make_shared<UserDefaults>();
    LocationAccessModel model(defaults,
        [](bool) -> QCoro::Task<LocationAuthorization> { co_return LocationAuthorization::authorizedAlways; });
    model.shown();
    // Absent counts as off, for the pane and for node mode alike.
    EXPECT_EQ(model.locationMode(), VantrelLocationMode::off);
    EXPECT_EQ(MacNodeLocationService::locationMode(*defaults), VantrelLocationMode::off);

    QSignalSpy finished(&model, &LocationAccessModel::modeRequestFinished);
    int expected = 0;
    for (const VantrelLocationMode mode :
        { VantrelLocationMode::always, VantrelLocationMode::whileUsing, VantrelLocationMode::off }) {
        model.setLocationMode(mode);
        ASSERT_TRUE(waitUntil([&] { return finished.count() == expected + 1; }));
        ++expected;
        EXPECT_EQ(model.locationMode(), mode);
        EXPECT_EQ(defaults->string(AppDefaultsKeys::locationMode), protocol::rawValue(mode));
        EXPECT_EQ(MacNodeLocationService::locationMode(*defaults), mode);
        EXPECT_EQ(model.preciseAvailable(), mode != VantrelLocationMode::off);
    }

    // Texts are matched exactly: another spelling is no mode and asks nothing.
    for (const char *text : { "Always", "always ", "sometimes" }) {
        defaults->setString(AppDefaultsKeys::locationMode, QString::fromUtf8(text));
        EXPECT_EQ(model.locationMode(), std::nullopt) << text;
        EXPECT_FALSE(model.preciseAvailable()) << text;
    }
    EXPECT_EQ(finished.count(), expected);

    // The switch's key, true when absent.
    EXPECT_TRUE(model.preciseEnabled());
    model.setPreciseEnabled(false);
    EXPECT_EQ(defaults->storedBool(AppDefaultsKeys::locationPreciseEnabled), false);
    EXPECT_FALSE(MacNodeLocationService::locationPreciseEnabled(*defaults));
}

TEST(LocationAccess, PickerOffersTheModesInOrder)
{
    PermissionsSettings::Inputs inputs;
    inputs.defaults = std::make_shared<UserDefaults>();
    inputs.defaults->setString(AppDefaultsKeys::locationMode, QStringLiteral("always"));
    PermissionsSettings pane(inputs);
    QComboBox *picker = pane.locationPicker();
    ASSERT_EQ(picker->count(), 3);
    const QStringList titles { QStringLiteral("Off"), QStringLiteral("While Using"), QStringLiteral("Always") };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(picker->itemText(i), titles.at(i));
        EXPECT_EQ(picker->itemData(i).toString(), protocol::rawValue(VantrelLocationModeList::allCases.at(i)));
    }
    EXPECT_EQ(picker->currentIndex(), 2);
    EXPECT_TRUE(pane.preciseSwitch()->isEnabled());
    // A stored text that is none of the modes selects nothing and disables the switch.
    inputs.defaults->setString(AppDefaultsKeys::locationMode, QStringLiteral("Always"));
    PermissionsSettings unknown(inputs);
    EXPECT_EQ(unknown.locationPicker()->currentIndex(), -1);
    EXPECT_FALSE(unknown.preciseSwitch()->isEnabled());
}

TEST(LocationAccess, PaneFollowsTheModel)
{
    PermissionsSettings::Inputs inputs;
    inputs.defaults = std::make_shared<UserDefaults>();
    inputs.locationRequest
        = [](bool) -> QCoro::Task<LocationAuthorization> { co_return LocationAuthorization::denied; };
    PermissionsSettings pane(inputs);
    EXPECT_EQ(pane.locationPicker()->currentData().toString(), QStringLiteral("off"));
    EXPECT_FALSE(pane.preciseSwitch()->isEnabled());
    QSignalSpy finished(pane.locationModel(), &LocationAccessModel::modeRequestFinished);
    pane.locationPicker()->setCurrentIndex(2);
    Q_EMIT pane.locationPicker()->activated(2);
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    EXPECT_EQ(pane.locationPicker()->currentData().toString(), QStringLiteral("off"));
    EXPECT_FALSE(pane.preciseSwitch()->isEnabled());
}
