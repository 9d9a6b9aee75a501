// The list view over a model fed by a fake browser and resolver (the view only reads the model).

#include "../Support/DesktopFit.h"
#include "FakeDnsServices.h"
#include "TestSupport.h"

#include "Vantrel/Discovery/GatewayDiscoverySelection.h"
#include "Vantrel/Discovery/Widgets/GatewayDiscoveryInlineList.h"

#include <QEnterEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vantrel;

namespace {

struct ListRig : test::FakeDnsServices
{
    std::unique_ptr<GatewayDiscoveryModel> model;

    ListRig()
    {
        GatewayDiscoveryOptions fakes = options();
        fakes.slowLocalIdentity = [](const std::optional<QString> &) { return LocalIdentity {}; };
        model = std::make_unique<GatewayDiscoveryModel>(fakes);
        model->start();
    }

    // Announces `count` gateways and resolves all but the last `unresolved`.
    void announce(int count, int unresolved = 0)
    {
        QList<GatewayEndpoint> endpoints;
        for (int i = 0; i < count; ++i) {
            GatewayEndpoint endpoint;
            endpoint.name = QStringLiteral("gw%1").arg(i);
            endpoint.type = QStringLiteral("_vantrel-gw._tcp");
            endpoint.domain = QStringLiteral("local.");
            endpoints.append(endpoint);
        }
        browsers[0]->emitState({ DnsBrowserState::Kind::ready, {} });
        browsers[0]->emitResults(endpoints);
        ASSERT_TRUE(test::waitUntil([&] { return resolvers.size() == count; }));
        for (int i = 0; i < count - unresolved; ++i)
            resolvers[i]->emitResolved({ QStringLiteral("host%1.local.").arg(i), quint16(18789 + i), {} });
        ASSERT_TRUE(test::waitUntil([&] {
            int resolved = 0;
            for (const auto &gateway : model->gateways())
                resolved += gateway.serviceHost ? 1 : 0;
            return resolved == count - unresolved;
        }));
    }
};

} // namespace

TEST(GatewayDiscoveryInlineList, EmptyThenAtMostSixRows)
{
    ListRig rig;
    GatewayDiscoveryInlineList list(rig.model.get());
    EXPECT_TRUE(list.showsEmptyText());
    EXPECT_TRUE(list.rows().isEmpty());
    rig.announce(8);
    EXPECT_FALSE(list.showsEmptyText());
    ASSERT_EQ(list.rows().size(), 6);
    EXPECT_EQ(list.rows()[0]->gateway().displayName, QStringLiteral("Gw0"));
    EXPECT_EQ(list.statusText(), QStringLiteral("Searching\u2026"));
}

TEST(GatewayDiscoveryInlineList, LabelsSelectionAndTooltipFollowTheTransport)
{
    ListRig rig;
    GatewayDiscoveryInlineList list(rig.model.get());
    rig.announce(2, 1);
    const auto &rows = list.rows();
    ASSERT_EQ(rows.size(), 2);
    const QString target = GatewayDiscoveryHelpers::sshTarget(rows[0]->gateway()).value();
    list.setTransport(RemoteTransport::ssh);
    list.setCurrentTarget(target);
    EXPECT_EQ(rows[0]->label(), target);
    EXPECT_TRUE(rows[0]->isSelected());
    EXPECT_EQ(rows[1]->label(), QStringLiteral("Gateway pairing only"));
    EXPECT_FALSE(rows[1]->isSelected());
    EXPECT_EQ(list.toolTip(), QStringLiteral("Click a discovered gateway to fill the SSH target."));

    list.setTransport(RemoteTransport::direct);
    EXPECT_EQ(rows[0]->label(), QStringLiteral("wss://host0.local:18789"));
    EXPECT_EQ(list.toolTip(), QStringLiteral("Click a discovered gateway to fill the gateway URL."));
    list.setCurrentUrl(QStringLiteral("wss://host0.local:18789\n"));
    EXPECT_TRUE(rows[0]->isSelected());
    list.setCurrentUrl(QStringLiteral("WSS://host0.local:18789"));
    EXPECT_FALSE(rows[0]->isSelected());

    // A row without an address still hands its gateway over.
    QSignalSpy picked(&list, &GatewayDiscoveryInlineList::gatewaySelected);
    list.show();
    QTest::mouseClick(rows[1], Qt::LeftButton);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].value<DiscoveredGateway>().displayName, QStringLiteral("Gw1"));
    // Keyboard: Down moves to the next row, Return picks it.
    rows[0]->setFocus();
    QTest::keyClick(rows[0], Qt::Key_Down);
    EXPECT_TRUE(rows[1]->hasFocus() || QApplication::focusWidget() == rows[1] || !list.isActiveWindow());
    QTest::keyClick(rows[0], Qt::Key_Return);
    EXPECT_EQ(picked.size(), 2);
}

TEST(GatewayDiscoveryInlineList, LateLeaveKeepsTheNewRowHovered)
{
    ListRig rig;
    GatewayDiscoveryInlineList list(rig.model.get());
    rig.announce(2);
    const auto &rows = list.rows();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(rows[0], &enter);
    QCoreApplication::sendEvent(rows[1], &enter);
    QCoreApplication::sendEvent(rows[0], &leave);
    EXPECT_EQ(list.hoveredGatewayID(), rows[1]->gateway().stableID);
    EXPECT_TRUE(rows[1]->isHovered());
    EXPECT_FALSE(rows[0]->isHovered());
    QCoreApplication::sendEvent(rows[1], &leave);
    EXPECT_FALSE(list.hoveredGatewayID());
}

TEST(GatewayDiscoveryInlineList, ALongStatusWrapsInANarrowPaneInsteadOfBeingCut)
{
    ListRig rig;
    QWidget pane;
    auto *layout = new QVBoxLayout(&pane);
    auto *list = new GatewayDiscoveryInlineList(rig.model.get(), &pane);
    layout->addWidget(list);
    rig.browsers[0]->emitState({ DnsBrowserState::Kind::failed, QStringLiteral("unavailable (-65537)"), true });
    ASSERT_TRUE(test::waitUntil([&] { return list->statusText().contains(QStringLiteral("Avahi")); }));
    // A column narrower than the status on one line (as in a settings pane); as tall as the
    // pane's content needs at that width.
    pane.setFixedWidth(260);
    pane.resize(260, std::max(80, pane.heightForWidth(260)));
    pane.show();
    ASSERT_TRUE(test::waitUntil([&] { return pane.isVisible(); }));
    const QList<test::FitFinding> clipped = test::clippedText(&pane);
    EXPECT_TRUE(clipped.isEmpty()) << test::describe(clipped).toStdString();
}
