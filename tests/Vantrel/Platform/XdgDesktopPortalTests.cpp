// The desktop portal's request pattern and the screen-recording permission read from it,
// against a stand-in portal on a private bus: the real portal cannot be made to refuse or to
// stay silent on demand (the headless Wayland desktop's tests use the real one). Also the rule
// that tells a Wayland session.

#include "Vantrel/Platform/DBusPermissionBackends.h"
#include "Vantrel/Platform/SessionType.h"
#include "Vantrel/Platform/XdgDesktopPortal.h"

#include "MissingTool.h"
#include "PrivateSessionBus.h"
#include "StandInDesktopPortal.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::XdgDesktopPortalTests {
namespace {

using test::runTask;

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(SessionType, WaylandByTheAppsPlatformOrTheSession)
{
    struct Case
    {
        const char *platform;
        const char *variable;
        const char *value;
        bool wayland;
    };
    const Case cases[] = {
        { "wayland", nullptr, nullptr, true },
        { "wayland-egl", nullptr, nullptr, true },
        // Through XWayland on a Wayland desktop.
        { "xcb", "WAYLAND_DISPLAY", "wayland-0", true },
        { "xcb", "XDG_SESSION_TYPE", "wayland", true },
        { "xcb", "XDG_SESSION_TYPE", "x11", false },
        { "xcb", nullptr, nullptr, false },
        // Drawing nowhere: never the Wayland road, whatever the session.
        { "offscreen", "WAYLAND_DISPLAY", "wayland-0", false },
        // No application platform yet: the session decides.
        { "", "XDG_SESSION_TYPE", "Wayland", true },
        { "", nullptr, nullptr, false },
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        if (c.variable)
            environment.insert(q(c.variable), q(c.value));
        EXPECT_EQ(isWaylandSession(q(c.platform), environment), c.wayland)
            << c.platform << " " << (c.variable ? c.variable : "-");
    }
}

TEST(XdgDesktopPortal, RequestPathFollowsTheCallersName)
{
    EXPECT_EQ(XdgDesktopPortal::requestPath(q(":1.42"), q("vantrelabc")),
        q("/org/freedesktop/portal/desktop/request/1_42/vantrelabc"));
    EXPECT_TRUE(XdgDesktopPortal::newToken().startsWith(q("vantrel")));
    EXPECT_NE(XdgDesktopPortal::newToken(), XdgDesktopPortal::newToken());
}

// The stand-in on a connection of its own, the code under test on another, as two processes.
struct PortalOnPrivateBus
{
    test::PrivateSessionBus bus;
    QDBusConnection portalSide = QDBusConnection::connectToBus(bus.address, q("stand-in-portal"));
    QDBusConnection appSide = QDBusConnection::connectToBus(bus.address, q("portal-client"));
    test::StandInDesktopPortal portal;

    ~PortalOnPrivateBus()
    {
        portalSide.unregisterObject(XdgDesktopPortal::objectPath, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(q("stand-in-portal"));
        QDBusConnection::disconnectFromBus(q("portal-client"));
    }
};

TEST(XdgDesktopPortal, AnswersWithTheRequestsResponse)
{
    PortalOnPrivateBus f;
    if (f.bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    ASSERT_TRUE(f.portal.install(f.portalSide));
    f.portal.screenshotUri = q("file:///tmp/shot.png");
    XdgDesktopPortal portal(f.appSide);
    const auto response = runTask(portal.request(XdgDesktopPortal::screenshotInterface, q("Screenshot"), { QString() },
        { { q("interactive"), false } }, std::chrono::seconds(10)));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, PortalResponse::Status::success);
    EXPECT_FALSE(response->refused());
    EXPECT_EQ(response->results.value(q("uri")).toString(), q("file:///tmp/shot.png"));
    const QVariantMap given = f.portal.options.value(q("Screenshot.Screenshot"));
    EXPECT_FALSE(given.value(q("interactive")).toBool());
    EXPECT_TRUE(given.value(q("handle_token")).toString().startsWith(q("vantrel")));

    const auto version = runTask(portal.property(XdgDesktopPortal::screenCastInterface, q("version")));
    ASSERT_TRUE(version && *version);
    EXPECT_EQ((*version)->toUInt(), 4u);
}

TEST(XdgDesktopPortal, RefusalsAreTold)
{
    PortalOnPrivateBus f;
    if (f.bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    ASSERT_TRUE(f.portal.install(f.portalSide));
    XdgDesktopPortal portal(f.appSide);
    const std::pair<uint, PortalResponse::Status> cases[]
        = { { 1, PortalResponse::Status::cancelled }, { 2, PortalResponse::Status::ended } };
    for (const auto &[code, status] : cases) {
        f.portal.codes[q("Screenshot.Screenshot")] = code;
        const auto response = runTask(portal.request(
            XdgDesktopPortal::screenshotInterface, q("Screenshot"), { QString() }, {}, std::chrono::seconds(10)));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status) << code;
        EXPECT_TRUE(response->refused()) << code;
    }
}

TEST(XdgDesktopPortal, NoAnswerWithinTheLimitClosesTheRequest)
{
    PortalOnPrivateBus f;
    if (f.bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    ASSERT_TRUE(f.portal.install(f.portalSide));
    f.portal.codes[q("Screenshot.Screenshot")] = test::StandInDesktopPortal::silent;
    XdgDesktopPortal portal(f.appSide);
    const auto response = runTask(portal.request(
        XdgDesktopPortal::screenshotInterface, q("Screenshot"), { QString() }, {}, std::chrono::milliseconds(200)));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, PortalResponse::Status::failed);
    EXPECT_FALSE(response->refused());
    EXPECT_TRUE(response->error.contains(q("did not answer"))) << response->error.toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return f.portal.calls.contains(q("Request.Close")); }));
}

TEST(XdgDesktopPortal, WithoutAPortalNothingIsOfferedOrGranted)
{
    PortalOnPrivateBus f;
    if (f.bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    XdgDesktopPortal portal(f.appSide);
    const auto response = runTask(
        portal.request(XdgDesktopPortal::screenCastInterface, q("CreateSession"), {}, {}, std::chrono::seconds(10)));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, PortalResponse::Status::failed);
    EXPECT_FALSE(response->error.isEmpty());
    const auto version = runTask(portal.property(XdgDesktopPortal::screenCastInterface, q("version")));
    ASSERT_TRUE(version);
    EXPECT_FALSE(version->has_value());
    PortalPermissionBackend backend(f.appSide, XdgDesktopPortal::screenCastInterface);
    EXPECT_FALSE(runTask(backend.granted()).value_or(true));
}

// On Wayland the screen-recording permission reads whether the portal is there to ask, and
// follows it coming and going.
TEST(PortalPermissionBackend, GrantedWhileThePortalOffersTheInterface)
{
    PortalOnPrivateBus f;
    if (f.bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    PortalPermissionBackend backend(f.appSide, XdgDesktopPortal::screenCastInterface, 3000, true);
    EXPECT_FALSE(runTask(backend.granted()).value_or(true));
    ASSERT_TRUE(f.portal.install(f.portalSide));
    EXPECT_TRUE(test::waitUntil([&] { return runTask(backend.granted()).value_or(false); }));
    // Another interface of the same portal is not the one asked about.
    PortalPermissionBackend other(f.appSide, q("org.freedesktop.portal.Camera"));
    EXPECT_FALSE(runTask(other.granted()).value_or(true));
}

} // namespace
} // namespace vantrel::XdgDesktopPortalTests
