// The discovered-gateway list: searching with nothing found, a failed browser, a full list
// (six of eight gateways, one without an address) and a row selected. A fake browser and
// resolver stand in for the network.
#include "FakeDnsServices.h"
#include "Vantrel/Discovery/GatewayDiscoverySelection.h"
#include "Vantrel/Discovery/Widgets/GatewayDiscoveryInlineList.h"
#include "VantrelDiscovery/GatewayDiscoveryModel.h"
#include "ViewShots.h"

#include <algorithm>

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

using namespace vantrel;

namespace {

struct DiscoveryRig : test::FakeDnsServices
{
    std::unique_ptr<GatewayDiscoveryModel> model;
    QWidget frame;
    GatewayDiscoveryInlineList *list = nullptr;

    DiscoveryRig()
    {
        model = std::make_unique<GatewayDiscoveryModel>(options());
        model->start();
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(16, 16, 16, 16);
        list = new GatewayDiscoveryInlineList(model.get(), &frame);
        layout->addWidget(list);
        layout->addStretch();
        frame.resize(420, 80);
    }

    void state(DnsBrowserState state)
    {
        browsers[0]->emitState(state);
        viewshots::ShotContext::waitFor([&] { return list->statusText() != QStringLiteral("Stopped"); }, 2000);
        fitHeight();
    }

    // As tall as its content at its width: a status that wraps takes another line.
    void fitHeight()
    {
        viewshots::ShotContext::settle();
        frame.resize(frame.width(), std::max(frame.height(), frame.heightForWidth(frame.width())));
    }

    void announce(const QStringList &names, int unresolved)
    {
        QList<GatewayEndpoint> endpoints;
        for (const QString &name : names) {
            GatewayEndpoint endpoint;
            endpoint.name = name;
            endpoint.type = QStringLiteral("_vantrel-gw._tcp");
            endpoint.domain = QStringLiteral("local.");
            endpoints.append(endpoint);
        }
        browsers[0]->emitResults(endpoints);
        viewshots::ShotContext::waitFor([&] { return resolvers.size() == names.size(); }, 2000);
        const QStringList hosts { QStringLiteral("atelier.local."), QStringLiteral("build-box.local."),
            QStringLiteral("kitchen-mini.local."), QStringLiteral("office-workstation-with-a-rather-long-name.local."),
            QStringLiteral("studio.local."), QStringLiteral("garage.local."), QStringLiteral("attic.local."),
            QStringLiteral("den.local.") };
        for (qsizetype i = 0; i < names.size() - unresolved; ++i)
            resolvers[i]->emitResolved({ hosts.value(i), 18789,
                i == 2 ? QMap<QString, QString> { { QStringLiteral("sshPort"), QStringLiteral("2222") } }
                       : QMap<QString, QString> {} });
        viewshots::ShotContext::waitFor([&] { return model->gateways().size() == names.size(); }, 2000);
        fitHeight();
    }
};

const QStringList eightGateways { QStringLiteral("Atelier"), QStringLiteral("build-box-gateway"),
    QStringLiteral("Kitchen Mini"), QStringLiteral("office_workstation_with_a_rather_long_name"),
    QStringLiteral("Studio (2)"), QStringLiteral("Garage"), QStringLiteral("Attic"), QStringLiteral("Den") };

} // namespace

VANTREL_VIEW_SHOT("discovery-searching")
{
    DiscoveryRig rig;
    rig.state({ DnsBrowserState::Kind::ready, {} });
    shot.save(&rig.frame, QStringLiteral("discovery-searching"));
}

VANTREL_VIEW_SHOT("discovery-failed")
{
    DiscoveryRig rig;
    rig.state({ DnsBrowserState::Kind::failed, QStringLiteral("the DNS-SD service is unavailable (-65537)"), true });
    shot.save(&rig.frame, QStringLiteral("discovery-failed"));
}

VANTREL_VIEW_SHOT("discovery-list")
{
    DiscoveryRig rig;
    rig.state({ DnsBrowserState::Kind::ready, {} });
    rig.announce(eightGateways, 1);
    rig.list->setTransport(RemoteTransport::ssh);
    shot.save(&rig.frame, QStringLiteral("discovery-list"));
}

VANTREL_VIEW_SHOT("discovery-selected")
{
    DiscoveryRig rig;
    rig.state({ DnsBrowserState::Kind::ready, {} });
    rig.announce(eightGateways.mid(0, 4), 0);
    rig.list->setTransport(RemoteTransport::direct);
    rig.list->setCurrentUrl(QStringLiteral("wss://kitchen-mini.local:18789"));
    shot.save(&rig.frame, QStringLiteral("discovery-selected"));
}
