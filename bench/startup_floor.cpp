// The floor under the app's start-up: the least a Qt tray app that talks to the gateway does.
// A QApplication with a tray icon and a menu, and one WebSocket to the gateway on loopback;
// it prints "floor ready" once the socket is open. The start-up benchmark runs it next to the
// app, so both are measured in the same conditions.
//
// With --window it also opens a small window once ready, as the app opens its first window;
// closing it leaves the tray running.
//
// Usage: vantrel-startup-floor ws://127.0.0.1:<port> [--window]

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>

int main(int argc, char **argv)
{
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
