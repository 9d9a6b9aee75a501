// Draws the status icon in each of its states and opens the status menu with data from an
// in-process development gateway, saving PNGs for a person to look at:
//   xvfb-run -a build/tools/menushots/vantrel-menushots [output folder]
// (default /tmp/vantrel-shots). Points HOME and the XDG folders at a temporary folder first.
//
// The desktop check (scripts/check-desktop.sh):
//   vantrel-menushots --check --theme-name dark [--qt6ct-colors file [--qt6ct-font size]]
//                     [output folder]
// opens the menu three times where a tray at the top right would, in the desktop's own
// palette, and measures it and the icon (MenuCheck); findings and figures go to
// check-menu-<theme>.txt and the exit status is 3 when there are findings.
#include "DesktopPlacement.h"
#include "DevGateway.h"
#include "DevGatewayMenuHandlers.h"
#include "EventLoopWaits.h"
#include "LoopbackGatewayConnection.h"
#include "MenuCheck.h"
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
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <utility>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

bool waitFor(const std::function<bool()> &done, int ms)
{
    return test::waitUntil(done, ms);
}

void settle()
{
    test::settleEventLoop();
}

// Pops the menu up and waits until it shows, its data has arrived and it has been laid out. Qt
// closes popups when the app loses the keyboard: the window manager handing it back after the
// last opening may come late and close this one, which is then opened again.
void popUp(QMenu &menu, const QPoint &at, const MenuSessionsInjector &injector)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The keyboard handed back after the last opening first.
        waitFor([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 2000);
        menu.popup(at);
        const bool shown = waitFor(
            [&] { return !menu.isVisible() || (test::placedOnDesktop(&menu) && !injector.isRefreshing()); }, 8000);
        settle();
        if (menu.isVisible() && shown)
            return;
    }
    QTextStream(stderr) << "the menu did not show with its data: " << test::describePlacement(&menu)
                        << (injector.isRefreshing() ? QStringLiteral(", still refreshing") : QString()) << '\n';
}

// Every look of the icon, four times enlarged, on a light and a dark strip.
QImage iconSheet()
{
    const QList<menushots::IconLook> &looks = menushots::iconLooks();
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
    QString out = QStringLiteral("/tmp/vantrel-shots");
    bool check = false;
    QString themeName = QStringLiteral("desktop");
    QString qt6ctColors;
    QString qt6ctFont;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--check") {
            check = true;
        } else if (arg == "--theme-name" && i + 1 < argc) {
            themeName = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--qt6ct-colors" && i + 1 < argc) {
            qt6ctColors = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--qt6ct-font" && i + 1 < argc) {
            qt6ctFont = QString::fromLocal8Bit(argv[++i]);
        } else {
            out = QString::fromLocal8Bit(arg);
        }
    }
    if (!qt6ctColors.isEmpty()) {
        // qt6ct reads its settings when the application starts: Fusion with the colour scheme,
        // and the desktop font when one is given.
        const QByteArray config = home.path().toUtf8() + "/XDG_CONFIG_HOME/qt6ct";
        QDir().mkpath(QString::fromUtf8(config));
        QFile file(QString::fromUtf8(config + "/qt6ct.conf"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            QTextStream(&file) << "[Appearance]\ncolor_scheme_path=" << qt6ctColors
                               << "\ncustom_palette=true\nstyle=Fusion\n";
            if (!qt6ctFont.isEmpty())
                QTextStream(&file) << "[Fonts]\ngeneral=\"Sans Serif," << qt6ctFont
                                   << ",-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"\n";
        }
        qputenv("QT_QPA_PLATFORMTHEME", "qt6ct");
    }
    QApplication app(argc, argv);
    // As the app does: its additions over the desktop's style.
    AppControlsStyle::install();
    AppAccessibility::install();
    // What is asked of each window, to know when the window manager has caught up with it.
    test::watchWindowRequests();
    // What the app's composition root makes: the views reach them.
    const PlatformInstances platform;
    QDir().mkpath(out);
    QTextStream err(stderr);

    if (!check) {
        iconSheet().save(out + QStringLiteral("/icons.png"));
        const QPalette lightPalette = QApplication::palette();
        menushots::saveRowSheet(out, QStringLiteral("light"));
        QApplication::setPalette(menushots::darkPalette());
        menushots::saveRowSheet(out, QStringLiteral("dark"));
        QApplication::setPalette(lightPalette);
    }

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
    if (check) {
        menu.hide();
        settle();
        // Where a tray at the top right of the screen opens it.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        menushots::MenuCheck measure;
        bool pictured = false;
        measure.checkMenu(
            menu,
            [&] {
                // The pointer where the user clicked the tray icon: the menu opens under it,
                // its first row highlighted, as on a desktop.
                const QPoint at(area.right() - 4, area.top() + 4);
                QCursor::setPos(at);
                popUp(menu, at, injector);
                // One picture: the openings look alike (a difference is a finding of its own).
                if (!std::exchange(pictured, true))
                    menu.grab().save(out + QStringLiteral("/menu-check-") + themeName + QStringLiteral(".png"));
            },
            3);
        measure.checkIcon();
        iconSheet().save(out + QStringLiteral("/icons-check-") + themeName + QStringLiteral(".png"));
        QFile report(out + QStringLiteral("/check-menu-") + themeName + QStringLiteral(".txt"));
        if (report.open(QIODevice::WriteOnly | QIODevice::Text))
            QTextStream(&report) << measure.report();
        QTextStream(stdout) << "check menu " << themeName << ": findings " << measure.findings() << '\n';
        return !loaded ? 2 : measure.findings() == 0 ? 0 : 3;
    }
    menu.grab().save(out + QStringLiteral("/menu-first-opening.png"));
    menu.hide();
    settle();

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
    popUp(menu, QPoint(40, 40), injector);
    menu.grab().save(out + QStringLiteral("/menu.png"));

    // The main session's submenu with its preview.
    for (QAction *action : menu.actions()) {
        if (action->menu() && action->property(StatusMenu::tagProperty).toInt() == MenuSessionsInjector::tag) {
            menu.setActiveAction(action);
            QMenu *submenu = action->menu();
            popUp(*submenu, menu.geometry().topRight() + QPoint(0, menu.actionGeometry(action).top()), injector);
            submenu->grab().save(out + QStringLiteral("/session-submenu.png"));
            submenu->hide();
            break;
        }
    }
    // The usage row's overflow and the cost chart.
    for (QAction *action : menu.actions()) {
        if (action->menu() && action->text() == QStringLiteral("Usage cost (30 days)")) {
            QMenu *submenu = action->menu();
            popUp(*submenu, menu.geometry().topRight(), injector);
            submenu->grab().save(out + QStringLiteral("/cost-submenu.png"));
            submenu->hide();
        }
    }
    menu.hide();

    // The same menu in the dark palette.
    QApplication::setPalette(menushots::darkPalette());
    settle();
    popUp(menu, QPoint(40, 40), injector);
    menu.grab().save(out + QStringLiteral("/menu-dark.png"));
    for (QAction *action : menu.actions()) {
        if (action->menu() && action->text() == QStringLiteral("Usage cost (30 days)")) {
            QMenu *submenu = action->menu();
            popUp(*submenu, menu.geometry().topRight(), injector);
            submenu->grab().save(out + QStringLiteral("/cost-submenu-dark.png"));
            submenu->hide();
        }
    }
    menu.hide();
    err << "saved to " << out << "\n";
    return loaded ? 0 : 2;
}
