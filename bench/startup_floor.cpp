// The floor under the app's start-up: the least a Qt tray app that talks to the gateway does.
// A QApplication with a tray icon and a menu, and one WebSocket to the gateway on loopback;
// it prints "floor ready" once the socket is open. The start-up benchmark runs it next to the
// app, so both are measured in the same conditions.
//
// With --window it also opens a small window once ready, as the app opens its first window;
// closing it leaves the tray running.
//
// With --app-cadence it wakes as the app's idle tray does, doing nothing but drawing the icon:
// once a second (the app's node pass), and the icon's random motions at their mean intervals
// (a blink every 6 s, a wiggle of 8 frames every 10 s, an ear twitch every 11 s). What it
// costs at rest is the cost of those wake-ups alone.
//
// Usage: vantrel-startup-floor ws://127.0.0.1:<port> [--window] [--app-cadence]

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebSocket>

#include <cmath>
#include <cstdio>
#include <functional>

int main(int argc, char **argv)
{
    // Drawn as the app draws: the app sends its images with the drawing request, not through
    // shared memory, so that a frame costs no round trip.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--app-cadence") == 0 && !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
            qputenv("QT_XCB_NO_MITSHM", "1");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: vantrel-startup-floor <ws-url> [--window]\n");
        return 2;
    }

    // An icon drawn at run time like the app's, so both pay for one QPainter pass.
    QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(4, 4, 28, 28));
    }
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Quit"), &app, &QCoreApplication::quit);
    QSystemTrayIcon tray;
    tray.setIcon(QIcon(QPixmap::fromImage(image)));
    tray.setContextMenu(&menu);
    tray.setToolTip(QStringLiteral("floor"));
    tray.show();

    QLabel window(QStringLiteral("floor"));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(640, 480);
    const bool opensWindow = arguments.contains(QStringLiteral("--window"));

    if (arguments.contains(QStringLiteral("--app-cadence"))) {
        const QIcon rest(QPixmap::fromImage(image));
        const auto drawn = [&image](double angle, double scaleY) {
            QImage frame(image.size(), image.format());
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            painter.translate(18, 18);
            painter.rotate(angle);
            painter.scale(1, scaleY);
            painter.translate(-18, -18);
            painter.drawImage(0, 0, image);
            painter.end();
            return QIcon(QPixmap::fromImage(frame));
        };
        const auto later = [&app](int ms, std::function<void()> what) {
            QTimer::singleShot(ms, Qt::PreciseTimer, &app, std::move(what));
        };
        auto *pass = new QTimer(&app);
        pass->setTimerType(Qt::VeryCoarseTimer);
        QObject::connect(pass, &QTimer::timeout, &tray, [&tray, rest, drawn, later, seconds = 0]() mutable {
            ++seconds;
            if (seconds % 6 == 0) {
                tray.setIcon(drawn(0, 0.2));
                later(160, [&tray, rest] { tray.setIcon(rest); });
            }
            if (seconds % 10 == 0) {
                for (int frame = 0; frame < 8; ++frame) {
                    later(frame * 100, [&tray, rest, drawn, frame] {
                        tray.setIcon(frame == 7 ? rest : drawn(4.0 * std::sin(frame * 1.3), 1));
                    });
                }
            }
            if (seconds % 11 == 0) {
                tray.setIcon(drawn(1.5, 1));
                later(320, [&tray, rest] { tray.setIcon(rest); });
            }
        });
        pass->start(1000);
    }

    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::connected, &app, [&window, opensWindow] {
        std::printf("floor ready\n");
        std::fflush(stdout);
        if (opensWindow)
            window.show();
    });
    QObject::connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), &app, [&socket] {
        std::fprintf(stderr, "floor: %s\n", qPrintable(socket.errorString()));
        QCoreApplication::exit(1);
    });
    QTimer::singleShot(0, &socket, [&socket, url = QUrl(arguments.at(1))] { socket.open(url); });
    return app.exec();
}
