// The app's screen capture as it runs on a Wayland desktop, in a process of its own: the tests
// start it inside the headless desktop (as the desktop's user, on Qt's Wayland platform) and
// look at what it wrote. Each command goes through the same pieces the app uses, chosen for
// the session the way the app chooses them.
//
// Usage:
//   wayland-screen-child record <movie file> <"screen.record" parameters as JSON>
//   wayland-screen-child screenshot <image file>
//   wayland-screen-child permission
// Prints "platform=<Qt platform>" and "wayland=<true|false>", then "ok" with details or
// "error: <message>"; exits 0 when the command succeeded.

#include "Vantrel/Chat/ChatScreenshot.h"
#include "Vantrel/NodeMode/ScreenRecordService.h"
#include "Vantrel/Permissions/PermissionPresentation.h"
#include "Vantrel/Platform/PermissionBackend.h"
#include "Vantrel/Platform/SessionType.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <QCoro/QCoroTask>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QCoro::Task<int> record(QString moviePath, QString params)
{
    auto service = std::make_shared<vantrel::ScreenRecordService>(vantrel::ScreenRecordService::live());
    const vantrel::MacNodeRuntime::Handler handler = vantrel::ScreenRecordService::handler(service);
    vantrel::BridgeInvokeRequest request;
    request.id = QStringLiteral("wayland");
    request.command = QStringLiteral("screen.record");
    request.paramsJSON = params;
    QString error;
    std::optional<vantrel::BridgeInvokeResponse> response;
    try {
        response = co_await handler(request);
    } catch (const vantrel::NodeCommandError &e) {
        // What the runtime's dispatcher answers the gateway with.
        error = e.description();
    }
    if (response && !response->ok)
        error = response->error ? response->error->message : QStringLiteral("failed");
    if (!error.isEmpty()) {
        out() << "error: " << error << Qt::endl;
        co_return 1;
    }
    const QJsonObject payload = QJsonDocument::fromJson(response->payloadJSON.value_or(QString()).toUtf8()).object();
    if (!writeFile(moviePath, QByteArray::fromBase64(payload.value(QStringLiteral("base64")).toString().toLatin1()))) {
        out() << "error: cannot write " << moviePath << Qt::endl;
        co_return 1;
    }
    out() << "ok hasAudio=" << (payload.value(QStringLiteral("hasAudio")).toBool() ? "true" : "false") << Qt::endl;
    co_return 0;
}

QCoro::Task<int> screenshot(QString imagePath)
{
    vantrel::ChatScreenshot screenshot = vantrel::ChatScreenshot::forThisSession();
    const std::optional<QByteArray> image = co_await screenshot.capture();
    if (!image) {
        out() << "error: no screenshot" << Qt::endl;
        co_return 1;
    }
    if (!writeFile(imagePath, *image)) {
        out() << "error: cannot write " << imagePath << Qt::endl;
        co_return 1;
    }
    out() << "ok bytes=" << image->size() << Qt::endl;
    co_return 0;
}

QCoro::Task<int> permission()
{
    const vantrel::PermissionBackends backends = vantrel::PermissionBackends::live();
    const std::shared_ptr<vantrel::PermissionBackend> backend = backends.get(vantrel::Capability::screenRecording);
    bool granted = false;
    if (backend)
        granted = co_await backend->granted();
    out() << "ok granted=" << (granted ? "true" : "false")
          << " caption=" << vantrel::PermissionPresentation::of(vantrel::Capability::screenRecording).grantedCaption
          << Qt::endl;
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments().mid(1);
    out() << "platform=" << QGuiApplication::platformName() << Qt::endl;
    out() << "wayland=" << (vantrel::isWaylandSession() ? "true" : "false") << Qt::endl;
    const QString command = arguments.value(0);
    if (command == QLatin1String("record") && arguments.size() == 3)
        return QCoro::waitFor(record(arguments.at(1), arguments.at(2)));
    if (command == QLatin1String("screenshot") && arguments.size() == 2)
        return QCoro::waitFor(screenshot(arguments.at(1)));
    if (command == QLatin1String("permission"))
        return QCoro::waitFor(permission());
    out() << "error: usage: wayland-screen-child record <movie> <params> | screenshot <image> | permission" << Qt::endl;
    return 2;
}
