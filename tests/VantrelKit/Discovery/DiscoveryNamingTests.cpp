#include "VantrelKit/Discovery/BonjourEscapes.h"
#include "VantrelKit/Discovery/BonjourServiceResolverSupport.h"
#include "VantrelKit/Discovery/GatewayDiscoveryBrowserSupport.h"
#include "VantrelKit/Discovery/GatewayDiscoveryStatusText.h"
#include "VantrelKit/Discovery/GatewayEndpointID.h"
#include "VantrelKit/Discovery/VantrelBonjour.h"
#include "VantrelKit/Platform/AvahiDnsServiceBrowser.h"
#include "VantrelKit/Platform/AvahiDnsServiceResolver.h"
#include "VantrelKit/Platform/FakeDnsServiceBrowser.h"

#include "TestSupport.h"

#include "../QStringPrinter.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {
QString u(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

TEST(VantrelBonjour, DomainsFromTheEnvironment)
{
    test::IsolatedEnvironment env;
    EXPECT_EQ(VantrelBonjour::gatewayServiceType, u("_vantrel-gw._tcp"));
    const std::pair<const char *, QStringList> cases[] = {
        { nullptr, { u("local.") } },
        { "   ", { u("local.") } },
        { "Local.", { u("local.") } },
        { "LOCAL", { u("local.") } },
        { "  Example.Org ", { u("local."), u("example.org.") } },
        { "corp.example.", { u("local."), u("corp.example.") } },
    };
    for (const auto &[value, expected] : cases) {
        if (value)
            qputenv("VANTREL_WIDE_AREA_DOMAIN", value);
        else
            qunsetenv("VANTREL_WIDE_AREA_DOMAIN");
        EXPECT_EQ(VantrelBonjour::gatewayServiceDomains(), expected) << (value ? value : "(unset)");
    }
    qunsetenv("VANTREL_WIDE_AREA_DOMAIN");
}

TEST(VantrelBonjour, NormalizeServiceDomain)
{
    EXPECT_EQ(VantrelBonjour::normalizeServiceDomain(std::nullopt), u("local."));
    EXPECT_EQ(VantrelBonjour::normalizeServiceDomain(u("home.arpa")), u("home.arpa."));
    EXPECT_EQ(VantrelBonjour::normalizeServiceDomain(u("Home.ARPA.")), u("home.arpa."));
    EXPECT_EQ(VantrelBonjour::normalizeServiceDomain(u(" \n")), u("local."));
}

TEST(BonjourEscapes, Decode)
{
    const std::pair<const char *, const char *> cases[] = {
        { R"(My\032Gateway\032\0402\041)", "My Gateway (2)" },
        { R"(a\.b)", R"(a\.b)" },
        { R"(ends\03)", R"(ends\03)" },
        { R"(\195\169)", "\u00C3\u00A9" },
        { "", "" },
        { R"(\\032)", R"(\ )" },
        { R"(\12a)", R"(\12a)" },
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(BonjourEscapes::decode(u(name)), u(expected)) << name;
}

TEST(GatewayEndpointID, StableIdentifierIgnoresInterfaceAndCollapsesBlanks)
{
    GatewayEndpoint a { GatewayEndpoint::Kind::service, u(R"(My\032\032Gateway )"), u("_vantrel-gw._tcp"), u("local."),
        u("eth0"), {}, 0 };
    EXPECT_EQ(GatewayEndpointID::stableID(a), u("_vantrel-gw._tcp|local.|My Gateway"));
    GatewayEndpoint b = a;
    b.interfaceName = u("wlan0");
    EXPECT_EQ(GatewayEndpointID::stableID(a), GatewayEndpointID::stableID(b));
    EXPECT_EQ(GatewayEndpointID::prettyDescription(a), u("My  Gateway ._vantrel-gw._tcp.local.@eth0"));

    GatewayEndpoint host { GatewayEndpoint::Kind::hostPort, {}, {}, {}, {}, u("fe80::1"), 18789 };
    EXPECT_EQ(GatewayEndpointID::stableID(host), u("[fe80::1]:18789"));
}

TEST(BonjourServiceResolverSupport, NormalizeHost)
{
    EXPECT_EQ(BonjourServiceResolverSupport::normalizeHost(std::nullopt), std::nullopt);
    EXPECT_EQ(BonjourServiceResolverSupport::normalizeHost(u("  ")), std::nullopt);
    EXPECT_EQ(BonjourServiceResolverSupport::normalizeHost(u(" studio.local. ")), u("studio.local"));
    EXPECT_EQ(BonjourServiceResolverSupport::normalizeHost(u("a..")), u("a."));
    EXPECT_EQ(BonjourServiceResolverSupport::normalizeHost(u(".")), QString());
}

TEST(GatewayDiscoveryStatusText, Table)
{
    using K = DnsBrowserState::Kind;
    const DnsBrowserState failed { K::failed, u("boom") };
    const DnsBrowserState waiting { K::waiting, u("no network") };
    const DnsBrowserState ready { K::ready, {} };
    const DnsBrowserState setup { K::setup, {} };
    const DnsBrowserState cancelled { K::cancelled, {} };
    struct Case
    {
        QList<DnsBrowserState> states;
        bool hasBrowsers;
        QString text;
    };
    const Case cases[] = {
        { { ready, failed }, true, u("Failed: boom") },
        { { waiting, ready }, true, u("Waiting: no network") },
        { { ready, setup }, true, u("Searching\u2026") },
        { { setup }, true, u("Setup") },
        { { cancelled }, true, u("Searching\u2026") },
        { {}, true, u("Setup") },
        { {}, false, u("Idle") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(GatewayDiscoveryStatusText::make(c.states, c.hasBrowsers), c.text);
}

TEST(GatewayDiscoveryBrowserSupport, CallbacksArriveLaterOnTheMainThread)
{
    FakeDnsServiceBrowser *fake = nullptr;
    QList<DnsBrowserState> states;
    QList<QList<GatewayEndpoint>> results;
    auto browser = GatewayDiscoveryBrowserSupport::makeBrowser(
        VantrelBonjour::gatewayServiceType, u("local."), u("com.zelcor.vantrel.gateway-discovery"),
        [&](const DnsBrowserState &s) { states.append(s); }, [&](const auto &r) { results.append(r); },
        [&] {
            auto made = std::make_unique<FakeDnsServiceBrowser>();
            fake = made.get();
            return made;
        });
    ASSERT_TRUE(fake);
    EXPECT_TRUE(fake->started());
    EXPECT_EQ(fake->serviceType(), u("_vantrel-gw._tcp"));
    EXPECT_EQ(fake->domain(), u("local."));
    EXPECT_EQ(browser->objectName(), u("com.zelcor.vantrel.gateway-discovery.local."));

    fake->emitState({ DnsBrowserState::Kind::ready, {} });
    const GatewayEndpoint found { GatewayEndpoint::Kind::service, u("Studio"), u("_vantrel-gw._tcp"), u("local."), {},
        {}, 0 };
    fake->emitResults({ found });
    EXPECT_TRUE(states.isEmpty()); // not from inside the browser's call
    EXPECT_TRUE(test::waitUntil([&] { return !states.isEmpty() && !results.isEmpty(); }));
    EXPECT_EQ(states.first().kind, DnsBrowserState::Kind::ready);
    EXPECT_EQ(results.first(), QList<GatewayEndpoint> { found });
}

TEST(AvahiDnsServiceBrowser, ReportsFailureWithoutADaemon)
{
    // No Avahi daemon runs here: the real backend must fail cleanly, not hang or crash.
    if (QFile::exists(QStringLiteral("/run/avahi-daemon/socket")))
        GTEST_SKIP() << "an Avahi daemon is running";
    AvahiDnsServiceBrowser browser;
    QList<DnsBrowserState> states;
    QObject::connect(&browser, &DnsServiceBrowser::stateChanged, [&](const DnsBrowserState &s) { states.append(s); });
    browser.start(VantrelBonjour::gatewayServiceType, u("local."));
    ASSERT_GE(states.size(), 2);
    EXPECT_EQ(states.first().kind, DnsBrowserState::Kind::setup);
    EXPECT_EQ(states.last().kind, DnsBrowserState::Kind::failed);
    EXPECT_FALSE(states.last().error.isEmpty());
    // The user reads what is missing, in words, and nothing claims to search any more.
    EXPECT_TRUE(states.last().serviceMissing);
    EXPECT_EQ(GatewayDiscoveryStatusText::make({ states.last() }, true), GatewayDiscoveryStatusText::daemonMissingText);
    EXPECT_FALSE(GatewayDiscoveryStatusText::isSearching({ states.last() }));
    browser.cancel();

    AvahiDnsServiceResolver resolver;
    QString error;
    QObject::connect(&resolver, &DnsServiceResolver::failed, [&](const QString &e) { error = e; });
    BonjourServiceResolverSupport::start(
        resolver, { GatewayEndpoint::Kind::service, u("x"), u("_vantrel-gw._tcp"), u("local."), {}, {}, 0 }, 0.05);
    EXPECT_TRUE(test::waitUntil([&] { return !error.isEmpty(); }));
}
