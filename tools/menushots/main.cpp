// Draws the status icon in each of its states and opens the status menu with data from an
// in-process development gateway, saving PNGs for a person to look at:
//   xvfb-run -a build/tools/menushots/vantrel-menushots [output folder]
// (default /tmp/vantrel-shots). Points HOME and the XDG folders at a temporary folder first.
#include "DevGateway.h"
#include "DevGatewayMenuHandlers.h"
#include "LoopbackGatewayConnection.h"
#include "RowSheets.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/Platform/PlatformInstances.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/StatusItem/CritterStatusLabel.h"
#include "Vantrel/StatusItem/GatewayStatusMenuEnvironment.h"
#include "Vantrel/StatusItem/MenuContent.h"
#include "Vantrel/StatusItem/Widgets/StatusMenu.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

bool waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

// Every look of the icon, four times enlarged, on a light and a dark strip.
QImage iconSheet()
{
    struct Look
    {
        const char *name;
        std::function<void(CritterLabelInputs &)> set;
    };
    const auto running = [](CritterLabelInputs &in) { in.gatewayStatus = GatewayProcessStatus::running(std::nullopt); };
    const QList<Look> looks {
        { "idle", running },
        { "main job",
            [&](CritterLabelInputs &in) {
                running(in);
                in.iconState = IconState::workingMain(ActivityKind::job());
            } },
        { "main bash",
            [&](CritterLabelInputs &in) {
                running(in);
                in.iconState = IconState::workingMain(ActivityKind::tool(ToolKind::bash));
            } },
        { "other read",
            [&](CritterLabelInputs &in) {
                running(in);
                in.iconState = IconState::workingOther(ActivityKind::tool(ToolKind::read));
            } },
        { "edit override",
            [&](CritterLabelInputs &in) {
                running(in);
                in.iconState = IconState::overridden(ActivityKind::tool(ToolKind::edit));
            } },
        { "unread",
            [&](CritterLabelInputs &in) {
                running(in);
                in.hasUnreadMessage = true;
            } },
        { "paused",
            [&](CritterLabelInputs &in) {
                running(in);
                in.isPaused = true;
            } },
        { "sleeping", [](CritterLabelInputs &in) { in.isSleeping = true; } },
        { "stopped", [](CritterLabelInputs &in) { in.gatewayStatus = GatewayProcessStatus::stopped(); } },
        { "failed",
            [](CritterLabelInputs &in) { in.gatewayStatus = GatewayProcessStatus::failed(QStringLiteral("exit 1")); } },
    };
    const int cell = 160, rowHeight = 180, scale = 4;
    QImage sheet(cell * int(looks.size()), rowHeight * 2, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    painter.fillRect(0, 0, sheet.width(), rowHeight, QColor(0xf2, 0xf2, 0xf2));
    painter.fillRect(0, rowHeight, sheet.width(), rowHeight, QColor(0x23, 0x23, 0x26));
    for (int row = 0; row < 2; ++row) {
        const QColor ink = row == 0 ? QColor(Qt::black) : QColor(Qt::white);
        for (int i = 0; i < looks.size(); ++i) {
            CritterStatusLabel label([] { return qint64(0); }, [] { return 0.5; });
            CritterLabelInputs in;
            in.animationsEnabled = false;
            looks[i].set(in);
            label.setInputs(in);
            const QImage icon = label.render(ink);
            // The tray image is 18 points at two pixels each; shown here pixel for pixel, enlarged.
            QImage big = icon.scaled(icon.size() * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            big.setDevicePixelRatio(1);
            painter.drawImage(i * cell + (cell - big.width()) / 2, row * rowHeight + 6, big);
            painter.setPen(ink);
            painter.drawText(QRect(i * cell, row * rowHeight + rowHeight - 24, cell, 20), Qt::AlignCenter,
                QString::fromLatin1(looks[i].name));
        }
    }
    return sheet;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME" })
        qputenv(name, home.path().toUtf8() + '/' + QByteArray(name));
    qputenv("VANTREL_STATE_DIR", home.path().toUtf8() + "/state");
    QApplication app(argc, argv);
    // What the app's composition root makes: the views reach them.
    const PlatformInstances platform;
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/vantrel-shots");
    QDir().mkpath(out);
    QTextStream err(stderr);

    iconSheet().save(out + QStringLiteral("/icons.png"));
    const QPalette lightPalette = QApplication::palette();
    menushots::saveRowSheet(out, QStringLiteral("light"));
    QApplication::setPalette(menushots::darkPalette());
    menushots::saveRowSheet(out, QStringLiteral("dark"));
    QApplication::setPalette(lightPalette);

    const QString token = QStringLiteral("shots");
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, token, QString()));
    if (!gateway) {
        err << "cannot start the development gateway\n";
        return 1;
    }
    devgateway::menu::seedSessions(gateway->state());
    GatewayConnection::Environment env = test::unwiredConnectionEnvironment();
    env.connectionMode = [] { return ConnectionMode::local; };
    const std::unique_ptr<GatewayConnection> connection
        = test::loopbackConnection({ gateway->url(), token, std::nullopt }, std::move(env));

    AppState state(true);
    state.setConnectionMode(ConnectionMode::local);
    GatewayStatusMenuEnvironment::Hooks hooks;
    hooks.gatewayPort = [port = gateway->port()] { return int(port); };
    hooks.nodePairingPending = [] { return 1; };
    // The control channel carries the link state and routes pushed agent events to the icon.
    ControlChannel::Dependencies channelDeps;
    channelDeps.connection = connection.get();
    channelDeps.connectionMode = [] { return ConnectionMode::local; };
    ControlChannel channel(channelDeps);
    hooks.controlChannel = &channel;
    // The health line follows a real store that asks the development gateway.
    HealthStore::Dependencies healthDeps;
    healthDeps.health = [&channel](double seconds) { return channel.health(seconds); };
    healthDeps.now = [] { return QDateTime::currentDateTimeUtc().addSecs(-130); };
    HealthStore health(healthDeps);
    hooks.health = &health;
    auto environment = makeGatewayStatusMenuEnvironment(*connection, state, hooks);
    auto configuring = channel.configure();
    if (!waitFor([&] { return environment->channelState().isConnected(); }, 8000))
        err << "the control channel did not connect\n";
    auto healthRefresh = health.refresh(true);
    if (!waitFor([&] { return health.lastSuccess().has_value(); }, 8000))
        err << "the gateway's health did not arrive in time\n";

    QMenu menu;
    StatusMenu statusMenu(&menu, true);
    MenuContent content(&environment->contentInputs(), &environment->activity(), &environment->contentActions());
    MenuSessionsInjector injector(environment->services());
    statusMenu.setFixedRows(content.rows());
    injector.install(&statusMenu);
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&] {
        statusMenu.setFixedRows(content.rows());
        content.appear();
        injector.menuWillOpen();
    });

    // A first opening fills the caches (and connects); the shot is of the second.
    menu.popup(QPoint(40, 40));
    const bool loaded = waitFor([&] { return injector.cachedSnapshot() && !injector.isRefreshing(); }, 8000);
    if (!loaded)
        err << "the menu's data did not arrive in time\n";
    menu.grab().save(out + QStringLiteral("/menu-first-opening.png"));
    menu.hide();
    settle(200);

    // Then a tool at work in the main session, as the gateway pushes it.
    gateway->broadcastEvent(QStringLiteral("agent"),
        AnyCodable(AnyCodable::Object { { QStringLiteral("runId"), QStringLiteral("r1") }, { QStringLiteral("seq"), 1 },
            { QStringLiteral("stream"), QStringLiteral("tool") }, { QStringLiteral("ts"), 1 },
            { QStringLiteral("data"),
                AnyCodable::Object { { QStringLiteral("sessionKey"), QStringLiteral("agent:main:main") },
                    { QStringLiteral("phase"), QStringLiteral("start") },
                    { QStringLiteral("name"), QStringLiteral("bash") },
                    { QStringLiteral("args"),
                        AnyCodable::Object { { QStringLiteral("command"), QStringLiteral("git status") } } } } } }));

    waitFor([&] { return environment->activity().current().has_value(); }, 3000);
    menu.popup(QPoint(40, 40));
    settle(1500); // previews and layout
    menu.grab().save(out + QStringLiteral("/menu.png"));

    // The main session's submenu with its preview.
    for (QAction *action : menu.actions()) {
        if (action->menu() && action->property(StatusMenu::tagProperty).toInt() == MenuSessionsInjector::tag) {
            menu.setActiveAction(action);
            QMenu *submenu = action->menu();
            submenu->popup(menu.geometry().topRight() + QPoint(0, menu.actionGeometry(action).top()));
            settle(1500);
            submenu->grab().save(out + QStringLiteral("/session-submenu.png"));
            submenu->hide();
            break;
        }
    }
    // The usage row's overflow and the cost chart.
    for (QAction *action : menu.actions()) {
        if (action->menu() && action->text() == QStringLiteral("Usage cost (30 days)")) {
            QMenu *submenu = action->menu();
            submenu->popup(menu.geometry().topRight());
            settle(600);
            submenu->grab().save(out + QStringLiteral("/cost-submenu.png"));
            submenu->hide();
        }
    }
    menu.hide();

    // The same menu in the dark palette.
    QApplication::setPalette(menushots::darkPalette());
    settle(100);
    menu.popup(QPoint(40, 40));
    settle(1500);
    menu.grab().save(out + QStringLiteral("/menu-dark.png"));
    for (QAction *action : menu.actions()) {
        if (action->menu() && action->text() == QStringLiteral("Usage cost (30 days)")) {
            QMenu *submenu = action->menu();
            submenu->popup(menu.geometry().topRight());
            settle(600);
            submenu->grab().save(out + QStringLiteral("/cost-submenu-dark.png"));
            submenu->hide();
        }
    }
    menu.hide();
    err << "saved to " << out << "\n";
    return loaded ? 0 : 2;
}
