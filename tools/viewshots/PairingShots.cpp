// Pairing alerts for a node and a device, and the status menu's node rows (Android, laptop,
// gateway, one highlighted) stacked as the menu shows them.
#include "Vantrel/Pairing/DevicePairingApprovalPrompter.h"
#include "Vantrel/Pairing/NodePairingApprovalPrompter.h"
#include "Vantrel/Pairing/Widgets/MessageBoxAlertPresenter.h"
#include "Vantrel/StatusItem/Widgets/HighlightedMenuItemHostView.h"
#include "Vantrel/StatusItem/Widgets/NodeMenuRowViews.h"
#include "ViewShots.h"

#include <QMessageBox>
#include <QVBoxLayout>

using namespace vantrel;

VANTREL_VIEW_SHOT("pairing-node-alert")
{
    NodePairingRequest request { QStringLiteral("np-1"), QStringLiteral("pixel-8-a41c"), QStringLiteral("Pixel 8"),
        QStringLiteral("android 14"), QStringLiteral("2026.2.1"), QStringLiteral("::ffff:192.168.1.20"), true, {}, 1 };
    // Shot as the user sees it after the moment its buttons wait.
    MessageBoxAlertPresenter presenter(nullptr, std::chrono::milliseconds(0));
    const auto handle = presenter.present(
        QStringLiteral("Allow node to connect?"), NodePairingApprovalPrompter::describe(request), [](int) {});
    shot.save(presenter.box(handle), QStringLiteral("pairing-node-alert"));
    presenter.end(handle);
}

VANTREL_VIEW_SHOT("pairing-device-alert")
{
    DevicePairingRequest request;
    request.requestId = QStringLiteral("dp-1");
    request.deviceId = QStringLiteral("ipad-5d2e");
    request.publicKey = QStringLiteral("ed25519:key");
    request.displayName = QStringLiteral("Studio iPad <b>&amp;</b>");
    request.platform = QStringLiteral("iPadOS 18.2");
    request.role = QStringLiteral("operator");
    request.scopes = QList<QString> { QStringLiteral("chat"), QStringLiteral("sessions.read") };
    request.remoteIp = QStringLiteral("192.168.1.31");
    MessageBoxAlertPresenter presenter(nullptr, std::chrono::milliseconds(0));
    const auto handle = presenter.present(
        QStringLiteral("Allow device to connect?"), DevicePairingApprovalPrompter::describe(request), [](int) {});
    shot.save(presenter.box(handle), QStringLiteral("pairing-device-alert"));
    presenter.end(handle);
}

VANTREL_VIEW_SHOT("pairing-node-rows")
{
    const int width = 320;
    QWidget menu;
    menu.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&menu);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);

    NodeInfo android;
    android.nodeId = QStringLiteral("pixel-8-a41c");
    android.displayName = QStringLiteral("Pixel 8");
    android.platform = QStringLiteral("android 14");
    android.remoteIp = QStringLiteral("192.168.1.20");
    android.coreVersion = QStringLiteral("0.9.1 (42)");
    android.uiVersion = QStringLiteral("2026.2.1");
    android.connected = true;
    android.paired = true;

    NodeInfo laptop;
    laptop.nodeId = QStringLiteral("mbp-7f3a");
    laptop.displayName = QStringLiteral("Ada's MacBook Pro with a rather long name");
    laptop.deviceFamily = QStringLiteral("Mac");
    laptop.platform = QStringLiteral("macos 15.1.2");
    laptop.version = QStringLiteral("2026.2.1");
    laptop.paired = true;

    NodeInfo gateway;
    gateway.nodeId = QStringLiteral("gateway");
    gateway.platform = QStringLiteral("linux 6.8");
    gateway.remoteIp = QStringLiteral("10.0.0.2");
    gateway.version = QStringLiteral("2026.2.1");
    gateway.connected = true;

    NodeInfo highlighted = laptop;
    highlighted.nodeId = QStringLiteral("studio");
    highlighted.displayName = QStringLiteral("Studio");
    highlighted.deviceFamily.reset();
    highlighted.platform = QStringLiteral("ios 18.1");
    highlighted.connected = true;

    for (const NodeInfo &entry : { android, laptop, gateway, highlighted }) {
        auto *host = new HighlightedMenuItemHostView(new NodeMenuRowView(entry, width), width, &menu);
        if (entry.nodeId == QLatin1String("studio"))
            host->setHovered(true);
        layout->addWidget(host);
    }
    auto *commands = new HighlightedMenuItemHostView(
        new NodeMenuMultilineView(QStringLiteral("Commands"),
            QStringLiteral("canvas.present, canvas.hide, camera.snap, camera.clip, screen.record, location.get, "
                           "system.run, system.notify"),
            width),
        width, &menu);
    layout->addWidget(commands);
    menu.setFixedWidth(width);
    shot.save(&menu, QStringLiteral("pairing-node-rows"));
}
