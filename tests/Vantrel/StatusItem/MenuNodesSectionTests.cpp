#include "MenuFakes.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
using Kind = ControlChannelState::Kind;

namespace {
NodeInfo node(const QString &id, const QString &name, bool paired, bool connected = true)
{
    NodeInfo n;
    n.nodeId = id;
    n.displayName = name;
    n.paired = paired;
    n.connected = connected;
    return n;
}

QList<const MenuRow *> nodeRows(const FakeMenu &menu)
{
    QList<const MenuRow *> out;
    for (const auto &r : menu.rows) {
        if (r.kind == MenuRow::Kind::nodeRow)
            out << &r;
    }
    return out;
}
} // namespace

TEST(MenuNodesSectionTests, SortsAndCapsAtEight)
{
    InjectorRig rig;
    for (int i = 0; i < 9; ++i)
        rig.nodes.list << node(QStringLiteral("n%1").arg(i), QStringLiteral("Node %1").arg(i), true);
    rig.nodes.list << node(QStringLiteral("off"), QStringLiteral("Offline"), true, false);
    rig.injector.install(&rig.menu);
    rig.injector.injectNodes(rig.menu);
    const auto rows = nodeRows(rig.menu);
    ASSERT_EQ(rows.size(), 9); // gateway and eight nodes
    EXPECT_EQ(rows[0]->node->nodeId, QStringLiteral("gateway"));
    const MenuRow *more = rig.menu.find(QStringLiteral("More Devices\u2026"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->tag, MenuSessionsInjector::nodesTag);
    ASSERT_EQ(more->submenu->rows.size(), 1);
    EXPECT_EQ(more->submenu->rows.first().node->nodeId, QStringLiteral("n8"));
    EXPECT_EQ(more->submenu->rows.first().tag, 0);

    rig.nodes.list = { node(QStringLiteral("b"), QStringLiteral("alpha"), false),
        node(QStringLiteral("a"), QStringLiteral("Alpha"), false),
        node(QStringLiteral("z"), QStringLiteral("zulu"), true) };
    QStringList ids;
    for (const auto &n : rig.injector.nodesSection().sortedNodeEntries())
        ids << n.nodeId;
    EXPECT_EQ(ids, (QStringList { QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("b") }));
}

TEST(MenuNodesSectionTests, MessagesByState)
{
    InjectorRig rig;
    rig.injector.install(&rig.menu);
    rig.env.state = { Kind::connecting, {} };
    rig.injector.injectNodes(rig.menu);
    EXPECT_NE(rig.menu.find(QString::fromUtf8("Connecting\u2026")), nullptr);
    rig.env.state = { Kind::disconnected, {} };
    rig.injector.injectNodes(rig.menu);
    EXPECT_EQ(rig.menu.find(QString::fromUtf8("Connecting\u2026")), nullptr);
    EXPECT_EQ(nodeRows(rig.menu).size(), 1);
    rig.env.state = { Kind::connected, {} };
    rig.nodes.error = QStringLiteral(" boom ");
    rig.nodes.loading = true;
    rig.injector.injectNodes(rig.menu);
    EXPECT_NE(rig.menu.find(QStringLiteral("Error: boom")), nullptr);
    EXPECT_NE(rig.menu.find(QStringLiteral("Loading devices\u2026")), nullptr);
    rig.nodes.error.reset();
    rig.nodes.status = QStringLiteral("3 pending");
    rig.nodes.loading = false;
    rig.injector.injectNodes(rig.menu);
    EXPECT_EQ(rig.menu.find(QStringLiteral("Error: boom")), nullptr);
    EXPECT_NE(rig.menu.find(QStringLiteral("3 pending")), nullptr);
    EXPECT_NE(rig.menu.find(QStringLiteral("No devices yet")), nullptr);
}

TEST(MenuNodesSectionTests, GatewayAddresses)
{
    struct Case
    {
        MenuConnectionMode mode;
        MenuRemoteTransport transport;
        QString url;
        QString target;
        std::optional<QString> label;
        std::optional<QString> address;
    };
    using M = MenuConnectionMode;
    using T = MenuRemoteTransport;
    const Case cases[] = {
        { M::unconfigured, T::ssh, {}, {}, {}, std::nullopt },
        { M::local, T::ssh, {}, {}, {}, QStringLiteral("127.0.0.1:18789") },
        { M::local, T::ssh, {}, {}, QStringLiteral("10.0.0.2:1"), QStringLiteral("10.0.0.2:1") },
        { M::remote, T::direct, QStringLiteral(" wss://gw.example.net "), {}, {}, QStringLiteral("gw.example.net") },
        { M::remote, T::direct, QStringLiteral("wss://gw.example.net:8443/x"), {}, {},
            QStringLiteral("gw.example.net:8443") },
        { M::cloud, T::direct, QStringLiteral("not a url"), {}, {}, QStringLiteral("not a url") },
        { M::remote, T::ssh, {}, QStringLiteral("me@box"), {}, QStringLiteral("box") },
        { M::remote, T::ssh, {}, QStringLiteral("me@box:22"), {}, QStringLiteral("box") },
        { M::remote, T::ssh, {}, QStringLiteral("me@box:2222"), {}, QStringLiteral("box:2222") },
        { M::remote, T::ssh, {}, QStringLiteral("  "), {}, std::nullopt },
        // Read as the SSH tunnel and the remote settings read it: an "ssh " prefix goes, the
        // user ends at the first "@", and a host or user that looks like an option is no target.
        { M::remote, T::ssh, {}, QStringLiteral("ssh bob@10.0.0.2:22"), {}, QStringLiteral("10.0.0.2") },
        { M::remote, T::ssh, {}, QStringLiteral(" ssh bob@10.0.0.2:2222 "), {}, QStringLiteral("10.0.0.2:2222") },
        { M::remote, T::ssh, {}, QStringLiteral("ssh  ssh bob@box"), {}, QStringLiteral("box") },
        { M::remote, T::ssh, {}, QStringLiteral("a@b@c:2222"), {}, QStringLiteral("b@c:2222") },
        { M::remote, T::ssh, {}, QStringLiteral("-box:22"), {}, QStringLiteral("-box:22") },
        { M::remote, T::ssh, {}, QStringLiteral("-oProxy@box:22"), {}, QStringLiteral("-oProxy@box:22") },
        { M::remote, T::ssh, {}, QStringLiteral("bob@[::1]:2222"), {}, QStringLiteral("[::1]:2222") },
        { M::remote, T::ssh, {}, QStringLiteral("bob@box:0"), {}, QStringLiteral("bob@box:0") },
    };
    for (const auto &c : cases) {
        InjectorRig rig;
        rig.env.mode = c.mode;
        rig.env.transport = c.transport;
        rig.env.url = c.url;
        rig.env.target = c.target;
        rig.env.endpointLabel = c.label;
        const auto entry = rig.injector.nodesSection().gatewayEntry();
        EXPECT_EQ(entry.remoteIp, c.address) << c.url.toStdString() << c.target.toStdString();
        EXPECT_EQ(entry.nodeId, QStringLiteral("gateway"));
    }
}

TEST(MenuNodesSectionTests, SubmenuAndCopy)
{
    InjectorRig rig;
    NodeInfo n = node(QStringLiteral("n1"), QStringLiteral(" Phone "), true);
    n.remoteIp = QStringLiteral("192.0.2.4");
    n.platform = QStringLiteral("ios");
    n.caps = QList<QString> { QStringLiteral(" "), QStringLiteral("") };
    n.commands = QList<QString> { QStringLiteral("camera.snap"), QStringLiteral(" "), QStringLiteral("screen.record") };
    const auto menu = rig.injector.nodesSection().buildNodeSubmenu(n, 320);
    QStringList titles;
    for (const auto &r : menu.rows)
        titles << r.title;
    EXPECT_EQ(titles,
        (QStringList { QStringLiteral("Node ID: n1"), QStringLiteral("Name: Phone"), QStringLiteral("IP: 192.0.2.4"),
            QStringLiteral("Status: connected"), QStringLiteral("Platform: iOS"), QStringLiteral("Connected: Yes"),
            QStringLiteral("Paired: Yes"), QStringLiteral("Commands: camera.snap, screen.record") }));
    menu.rows.first().trigger();
    EXPECT_EQ(rig.env.copied, QStringList { QStringLiteral("n1") });

    rig.injector.install(&rig.menu);
    rig.nodes.list = { n };
    rig.injector.injectNodes(rig.menu);
    nodeRows(rig.menu)[1]->trigger();
    EXPECT_EQ(rig.env.copied.last(),
        QString::fromUtf8("Node: Phone (192.0.2.4) \u00b7 platform iOS \u00b7 status connected"));
    rig.injector.nodesSection().copyNodeValue(QVariant(42));
    EXPECT_EQ(rig.env.copied.size(), 2);
}
