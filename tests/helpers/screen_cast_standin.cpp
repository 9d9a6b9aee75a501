// The ScreenCast backend of the tests' headless Wayland desktop, in place of
// xdg-desktop-portal-wlr's: Debian 12's (0.7) cannot share an output of a compositor that renders
// without a GPU, since it insists on a DMA-BUF format that software rendering never offers
// ("unable to receive a valid format from wlr_screencopy"). The portal itself
// (xdg-desktop-portal), PipeWire and the client side stay real: this implements the backend
// interface the portal calls (org.freedesktop.impl.portal.ScreenCast) and, while a session is
// started, streams the real output into PipeWire as a video source: frames taken with grim
// (wlr-screencopy into shared memory, which works without a GPU) fed to GStreamer's
// pipewiresink.
//
// Usage: screen-cast-standin [--refuse]
// With --refuse, Start answers as a user declining the desktop's dialog (response 1).
// Needs the desktop's session bus, WAYLAND_DISPLAY and XDG_RUNTIME_DIR in its environment.

#include "StandInDesktopPortal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>

#include <map>
#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

// SIGTERM (the desktop ending) ends the event loop, so the streams stop with the backend.
int termPipe[2] = { -1, -1 };

void onTerm(int)
{
    const char byte = 1;
    if (::write(termPipe[1], &byte, 1) < 0)
        return;
}

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The output, frame after frame, as a PipeWire video source named `node`. The stream runs
// until the pipeline is stopped (the loop ends with the pipe).
QString producerScript(const QString &node)
{
    return q("while grim -t ppm -; do :; done | gst-launch-1.0 -q fdsrc do-timestamp=true ! pnmdec ! videoconvert ! "
             "videorate ! video/x-raw,format=BGRx,framerate=30/1 ! queue ! pipewiresink async=false mode=provide "
             "stream-properties=props,media.class=Video/Source,node.name=%1")
        .arg(node);
}

// The PipeWire id of the node named `name`, from pw-dump; 0 while there is none.
quint32 nodeId(const QString &name)
{
    QProcess dump;
    dump.start(q("pw-dump"), {});
    if (!dump.waitForFinished(5000))
        return 0;
    const QJsonArray objects = QJsonDocument::fromJson(dump.readAllStandardOutput()).array();
    for (const QJsonValue &value : objects) {
        const QJsonObject object = value.toObject();
        if (object.value(q("type")).toString() != q("PipeWire:Interface:Node"))
            continue;
        const QJsonObject props = object.value(q("info")).toObject().value(q("props")).toObject();
        if (props.value(q("node.name")).toString() == name)
            return quint32(object.value(q("id")).toInt());
    }
    return 0;
}

class ScreenCastBackend final : public QDBusVirtualObject
{
public:
    explicit ScreenCastBackend(bool refuse)
        : m_refuse(refuse)
    {
    }
    ~ScreenCastBackend() override
    {
        for (auto &[session, producer] : m_producers)
            stop(*producer);
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QDBusConnection bus = connection;
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if (message.interface() == q("org.freedesktop.DBus.Properties") && member == q("Get")) {
            const QString name = arguments.value(1).toString();
            const uint value = name == q("version") ? 4 : name == q("AvailableCursorModes") ? 1 | 2 : 1;
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (message.interface() == q("org.freedesktop.impl.portal.Session") && member == q("Close")) {
            endSession(message.path());
            bus.send(message.createReply());
            return true;
        }
        if (message.interface() != q("org.freedesktop.impl.portal.ScreenCast"))
            return false;
        const QString session = arguments.value(1).value<QDBusObjectPath>().path();
        QVariantMap results;
        uint response = 0;
        if (member == q("Start")) {
            if (m_refuse) {
                response = 1;
            } else if (const quint32 node = startStream(session)) {
                results.insert(q("streams"),
                    QVariant::fromValue(
                        QList<vantrel::test::StandInPortalStream> { { node, { { q("source_type"), 1u } } } }));
            } else {
                response = 2;
            }
        }
        bus.send(message.createReply({ response, results }));
        return true;
    }

private:
    quint32 startStream(const QString &session)
    {
        const QString name = q("vantrel-test-screen-%1").arg(++m_streams);
        auto producer = std::make_unique<QProcess>();
        producer->setProgram(q("/bin/sh"));
        producer->setArguments({ q("-c"), producerScript(name) });
        producer->setProcessChannelMode(QProcess::ForwardedChannels);
        // A group of its own, so that stopping it stops the loop and the pipeline with it.
        producer->setChildProcessModifier([] { ::setpgid(0, 0); });
        producer->start();
        if (!producer->waitForStarted(5000))
            return 0;
        quint32 node = 0;
        const QDeadlineTimer deadline(15000);
        while (!(node = nodeId(name)) && !deadline.hasExpired()) {
            if (producer->waitForFinished(50))
                break;
        }
        if (!node) {
            stop(*producer);
            return 0;
        }
        m_producers[session] = std::move(producer);
        return node;
    }

    void endSession(const QString &session)
    {
        const auto it = m_producers.find(session);
        if (it == m_producers.end())
            return;
        stop(*it->second);
        m_producers.erase(it);
    }

    static void stop(QProcess &producer)
    {
        if (producer.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(producer.processId()), SIGTERM);
        if (!producer.waitForFinished(5000)) {
            ::kill(-pid_t(producer.processId()), SIGKILL);
            producer.waitForFinished(5000);
        }
    }

    bool m_refuse;
    int m_streams = 0;
    std::map<QString, std::unique_ptr<QProcess>> m_producers;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (::pipe(termPipe) != 0)
        return 1;
    QSocketNotifier term(termPipe[0], QSocketNotifier::Read);
    QObject::connect(&term, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    ::signal(SIGTERM, onTerm);
    qDBusRegisterMetaType<vantrel::test::StandInPortalStream>();
    qDBusRegisterMetaType<QList<vantrel::test::StandInPortalStream>>();
    ScreenCastBackend backend(QCoreApplication::arguments().contains(q("--refuse")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(q("/org/freedesktop/portal/desktop"), &backend, QDBusConnection::SubPath)
        || !bus.registerService(q("org.freedesktop.impl.portal.desktop.vantreltest"))) {
        QTextStream(stderr) << "screen-cast-standin: cannot serve on the session bus: " << bus.lastError().message()
                            << Qt::endl;
        return 1;
    }
    return app.exec();
}
