#include "Vantrel/Canvas/CanvasNodeCommands.h"

#include "Vantrel/Canvas/CanvasScheme.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QPainter>

#include <QCoro/QCoroTimer>

#include <cmath>

namespace vantrel::CanvasNodeCommands {

namespace {

CanvasManaging &canvasOf(const Environment &env)
{
    return env.canvas ? *env.canvas : CanvasManager::shared();
}

QString sessionOf(const Environment &env)
{
    return env.mainSessionKey ? env.mainSessionKey() : QString::fromLatin1(MacNodeRuntime::defaultMainSessionKey);
}

// A success whose payload is the page's own text exactly as the evaluation gave it: already
// JSON, never re-encoded. A script that gave no value gives the empty text, and so an empty
// payload: the caller sees that the page answered nothing rather than a missing payload.
BridgeInvokeResponse pageAnswer(const QString &id, const QString &result)
{
    return MacNodeRuntime::success(id, result);
}

template<typename Record> std::optional<Record> tolerantParams(const std::optional<QString> &json)
{
    if (!json)
        return std::nullopt;
    return protocol::decodeJson<Record>(json->toUtf8());
}

QCoro::Task<bool> isA2UIReady(Environment env, bool poll)
{
    QDeadlineTimer deadline(poll ? env.readinessDeadlineMs : 0);
    for (;;) {
        QString result;
        try {
            result = co_await canvasOf(env).eval(sessionOf(env), readinessScript());
        } catch (...) {
            result.clear();
        }
        if (result.trimmed() == QLatin1String("true"))
            co_return true;
        if (!poll || deadline.hasExpired())
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(env.readinessPollMs));
    }
}

QCoro::Task<void> ensureA2UIHost(Environment env)
{
    const bool ready = co_await isA2UIReady(env, false);
    if (ready)
        co_return;
    const std::optional<QString> url
        = CanvasScheme::resolveA2UIHostUrl(env.canvasHostUrl ? env.canvasHostUrl() : std::nullopt);
    if (!url)
        throw NodeCommandError(QStringLiteral("A2UI_HOST_NOT_CONFIGURED: gateway did not advertise canvas host"));
    co_await canvasOf(env).showDetailed(sessionOf(env), *url, std::nullopt);
    const bool readyAfterLoad = co_await isA2UIReady(env, true);
    if (!readyAfterLoad)
        throw NodeCommandError(QStringLiteral("A2UI_HOST_UNAVAILABLE: A2UI host not reachable"));
}

// Deletes the snapshot file however the handler ends.
struct RemoveOnExit
{
    QString path;
    ~RemoveOnExit()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

QCoro::Task<BridgeInvokeResponse> handleSnapshot(Environment env, BridgeInvokeRequest request)
{
    const std::optional<VantrelCanvasSnapshotParams> params
        = tolerantParams<VantrelCanvasSnapshotParams>(request.paramsJSON);
    VantrelCanvasSnapshotFormat format = VantrelCanvasSnapshotFormat::jpeg;
    qint64 maxWidth = 1600;
    double quality = 0.9;
    if (params) {
        format = params->format.value_or(VantrelCanvasSnapshotFormat::jpeg);
        const qint64 fallback = format == VantrelCanvasSnapshotFormat::jpeg ? 1600 : 900;
        maxWidth = params->maxWidth && *params->maxWidth >= 1 ? *params->maxWidth : fallback;
        quality = params->quality.value_or(0.9);
    }
    const QString path = co_await canvasOf(env).snapshot(sessionOf(env), std::nullopt);
    RemoveOnExit cleanup { path };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw NodeCommandError(QStringLiteral("could not read ") + path + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();
    QImage image;
    if (!image.loadFromData(bytes))
        co_return MacNodeRuntime::failure(
            request.id, VantrelNodeErrorCode::unavailable, QStringLiteral("canvas snapshot decode failed"));
    const QByteArray encoded = encodeCanvasSnapshot(image, format, maxWidth, quality);
    protocol::AnyCodable::Object payload;
    payload.emplace(QStringLiteral("format"), protocol::AnyCodable(protocol::rawValue(format)));
    payload.emplace(QStringLiteral("base64"), protocol::AnyCodable(QString::fromLatin1(encoded.toBase64())));
    co_return MacNodeRuntime::success(
        request.id, MacNodeRuntime::encodePayload(protocol::AnyCodable(std::move(payload))));
}

QCoro::Task<BridgeInvokeResponse> handleCanvas(Environment env, BridgeInvokeRequest request)
{
    const std::optional<VantrelCanvasCommand> command = protocol::enumFromRaw<VantrelCanvasCommand>(request.command);
    CanvasManaging &canvas = canvasOf(env);
    const QString session = sessionOf(env);
    switch (command.value_or(VantrelCanvasCommand::hide)) {
    case VantrelCanvasCommand::present: {
        const auto params = tolerantParams<VantrelCanvasPresentParams>(request.paramsJSON);
        std::optional<QString> target;
        if (params && params->url && !params->url->trimmed().isEmpty())
            target = params->url->trimmed();
        co_await canvas.showDetailed(session, target, params ? params->placement : std::nullopt);
        co_return MacNodeRuntime::success(request.id);
    }
    case VantrelCanvasCommand::hide:
        if (!command)
            co_return MacNodeRuntime::failure(
                request.id, VantrelNodeErrorCode::invalidRequest, QStringLiteral("INVALID_REQUEST: unknown command"));
        canvas.hide(session);
        co_return MacNodeRuntime::success(request.id);
    case VantrelCanvasCommand::navigate: {
        const auto params = MacNodeRuntime::decodeParams<VantrelCanvasNavigateParams>(request.paramsJSON);
        co_await canvas.showDetailed(session, params.url, std::nullopt);
        co_return MacNodeRuntime::success(request.id);
    }
    case VantrelCanvasCommand::evalJS: {
        const auto params = MacNodeRuntime::decodeParams<VantrelCanvasEvalParams>(request.paramsJSON);
        const QString result = co_await canvas.eval(session, params.javaScript);
        protocol::AnyCodable::Object payload;
        payload.emplace(QStringLiteral("result"), protocol::AnyCodable(result));
        co_return MacNodeRuntime::success(
            request.id, MacNodeRuntime::encodePayload(protocol::AnyCodable(std::move(payload))));
    }
    case VantrelCanvasCommand::snapshot: {
        BridgeInvokeResponse response = co_await handleSnapshot(env, std::move(request));
        co_return response;
    }
    }
    co_return MacNodeRuntime::failure(
        request.id, VantrelNodeErrorCode::invalidRequest, QStringLiteral("INVALID_REQUEST: unknown command"));
}

QCoro::Task<BridgeInvokeResponse> handleA2UI(Environment env, BridgeInvokeRequest request)
{
    const std::optional<VantrelCanvasA2UICommand> command
        = protocol::enumFromRaw<VantrelCanvasA2UICommand>(request.command);
    if (!command)
        co_return MacNodeRuntime::failure(
            request.id, VantrelNodeErrorCode::invalidRequest, QStringLiteral("INVALID_REQUEST: unknown command"));
    if (*command == VantrelCanvasA2UICommand::reset) {
        co_await ensureA2UIHost(env);
        const QString result = co_await canvasOf(env).eval(sessionOf(env), resetScript());
        co_return pageAnswer(request.id, result);
    }
    QList<protocol::AnyCodable> messages;
    if (*command == VantrelCanvasA2UICommand::push) {
        protocol::DecodingError ignored;
        std::optional<VantrelCanvasA2UIPushParams> push = request.paramsJSON
            ? protocol::decodeJson<VantrelCanvasA2UIPushParams>(request.paramsJSON->toUtf8(), &ignored)
            : std::nullopt;
        if (push) {
            messages = push->messages;
        } else {
            const auto jsonl = MacNodeRuntime::decodeParams<VantrelCanvasA2UIPushJSONLParams>(request.paramsJSON);
            messages = VantrelCanvasA2UIJSONL::decodeMessagesFromJSONL(jsonl.jsonl);
        }
    } else {
        const auto jsonl = MacNodeRuntime::decodeParams<VantrelCanvasA2UIPushJSONLParams>(request.paramsJSON);
        messages = VantrelCanvasA2UIJSONL::decodeMessagesFromJSONL(jsonl.jsonl);
    }
    co_await ensureA2UIHost(env);
    const QString array = VantrelCanvasA2UIJSONL::encodeMessagesJSONArray(messages);
    const QString result = co_await canvasOf(env).eval(sessionOf(env), pushScript(array));
    co_return pageAnswer(request.id, result);
}

} // namespace

QString resetScript()
{
    return QStringLiteral("(() => {\n"
                          "  const host = globalThis.vantrelA2UI;\n"
                          "  if (!host) return JSON.stringify({ ok: false, error: \"missing vantrelA2UI\" });\n"
                          "  return JSON.stringify(host.reset());\n"
                          "})()");
}

QString pushScript(const QString &messagesJSONArray)
{
    return QStringLiteral("(() => {\n"
                          "  try {\n"
                          "    const host = globalThis.vantrelA2UI;\n"
                          "    if (!host) return JSON.stringify({ ok: false, error: \"missing vantrelA2UI\" });\n"
                          "    const messages = ")
        + messagesJSONArray
        + QStringLiteral(";\n"
                         "    return JSON.stringify(host.applyMessages(messages));\n"
                         "  } catch (e) {\n"
                         "    return JSON.stringify({ ok: false, error: String(e?.message ?? e) });\n"
                         "  }\n"
                         "})()");
}

QString readinessScript()
{
    return QStringLiteral("(() => {\n"
                          "  const host = globalThis.vantrelA2UI;\n"
                          "  return String(Boolean(host));\n"
                          "})()");
}

QImage scaleImage(const QImage &image, std::optional<qint64> maxWidth)
{
    if (!maxWidth || *maxWidth < 1 || image.width() <= 0 || image.width() <= *maxWidth)
        return image;
    const int width = int(*maxWidth);
    const int height = std::max(1, int(std::lround(double(image.height()) * double(width) / double(image.width()))));
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray encodeCanvasSnapshot(
    const QImage &image, VantrelCanvasSnapshotFormat format, std::optional<qint64> maxWidth, double quality)
{
    QImage scaled = scaleImage(image, maxWidth);
    if (scaled.isNull())
        throw NodeCommandError(QStringLiteral("snapshot encode failed"));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (format == VantrelCanvasSnapshotFormat::jpeg) {
        // JPEG has no alpha: flatten onto white rather than black.
        if (scaled.hasAlphaChannel()) {
            QImage flat(scaled.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter painter(&flat);
            painter.drawImage(0, 0, scaled);
            painter.end();
            scaled = flat;
        }
        const double clamped = std::clamp(std::isfinite(quality) ? quality : 0.9, 0.05, 1.0);
        if (!scaled.save(&buffer, "JPEG", int(std::lround(clamped * 100))) || out.isEmpty())
            throw NodeCommandError(QStringLiteral("jpeg encode failed"));
    } else {
        if (!scaled.save(&buffer, "PNG") || out.isEmpty())
            throw NodeCommandError(QStringLiteral("png encode failed"));
    }
    return out;
}

MacNodeRuntime::Handler canvasHandler(Environment environment)
{
    return [environment](BridgeInvokeRequest request) { return handleCanvas(environment, std::move(request)); };
}

MacNodeRuntime::Handler a2uiHandler(Environment environment)
{
    return [environment](BridgeInvokeRequest request) { return handleA2UI(environment, std::move(request)); };
}

} // namespace vantrel::CanvasNodeCommands
