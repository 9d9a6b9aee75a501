#include "Vantrel/NodeMode/MacNodeBrowserProxy.h"

#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Async/NextSignal.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelProtocol/Json.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace vantrel {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw NodeCommandError(text);
}

using protocol::AnyCodable;

// Every key optional, null counting as absent; a present key of the wrong kind fails.
struct RequestParams
{
    std::optional<QString> method;
    std::optional<QString> path;
    std::optional<AnyCodable::Object> query;
    std::optional<AnyCodable> body;
    std::optional<qint64> timeoutMs;
    std::optional<QString> profile;
    VANTREL_RECORD(RequestParams, VANTREL_FIELD("method", method), VANTREL_FIELD("path", path),
        VANTREL_FIELD("query", query), VANTREL_FIELD("body", body), VANTREL_FIELD("timeoutMs", timeoutMs),
        VANTREL_FIELD("profile", profile))
};

QByteArray writeAnyJson(const AnyCodable &value)
{
    protocol::JsonError error;
    const std::optional<QByteArray> bytes = protocol::Json::serialize(value, protocol::Json::Format::Compact, &error);
    if (!bytes)
        fail(QStringLiteral("The data couldn't be written because it isn't in the correct format (%1).")
                 .arg(error.message));
    return *bytes;
}

RequestParams decodeRequestParams(const std::optional<QString> &paramsJSON)
{
    if (!paramsJSON)
        fail(QStringLiteral("INVALID_REQUEST: paramsJSON required"));
    protocol::DecodingError error;
    const std::optional<RequestParams> params = protocol::decodeJson<RequestParams>(paramsJSON->toUtf8(), &error);
    if (!params)
        fail(QStringLiteral("The data couldn't be read because it isn't in the correct format (%1).")
                 .arg(error.description()));
    return *params;
}

// The query text of one value; nothing for null. Numbers are written exactly: an integer as its
// digits, a whole floating-point number without a fraction, any other in its shortest form.
std::optional<QString> stringValue(const AnyCodable &value)
{
    switch (value.kind()) {
    case AnyCodable::Kind::Null:
        return std::nullopt;
    case AnyCodable::Kind::String:
        return value.asString();
    case AnyCodable::Kind::Bool:
        return value.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case AnyCodable::Kind::Integer:
        return QString::number(value.asInteger());
    case AnyCodable::Kind::Double: {
        const double number = value.asDouble();
        if (number == 0)
            return QStringLiteral("0");
        if (std::isfinite(number) && std::trunc(number) == number)
            return QString::number(number, 'f', 0);
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case AnyCodable::Kind::Array:
    case AnyCodable::Kind::Object:
    case AnyCodable::Kind::Generic:
        return QString::fromUtf8(writeAnyJson(value));
    }
    return std::nullopt;
}

struct BuiltRequest
{
    QNetworkRequest request;
    QByteArray method;
    QByteArray body;
};

BuiltRequest makeRequest(const RequestParams &params, const MacNodeBrowserProxy::Endpoint &endpoint)
{
    const QString method = params.method.value_or(QStringLiteral("GET")).trimmed().toUpper();
    QString path = params.path.value_or(QString()).trimmed();
    if (path.isEmpty())
        fail(QStringLiteral("INVALID_REQUEST: path required"));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    QUrl url = endpoint.baseURL;
    // Decoded: "?" and "#" in the path stay part of the path (percent-encoded).
    QString basePath = url.path(QUrl::FullyDecoded);
    if (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path, QUrl::DecodedMode);
    if (!url.isValid())
        fail(QStringLiteral("INVALID_REQUEST: invalid browser proxy URL"));

    QList<std::pair<QString, QString>> items;
    if (params.query) {
        // The map keeps its keys in ascending order.
        for (const auto &[key, value] : *params.query) {
            if (const std::optional<QString> text = stringValue(value))
                items.append({ key, *text });
        }
    }
    const QString profile = params.profile.value_or(QString()).trimmed();
    if (!profile.isEmpty()
        && std::none_of(items.cbegin(), items.cend(), [](const auto &item) { return item.first == u"profile"; }))
        items.append({ QStringLiteral("profile"), profile });
    if (!items.isEmpty()) {
        QStringList parts;
        for (const auto &[key, value] : items)
            parts.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    if (!url.isValid())
        fail(QStringLiteral("INVALID_REQUEST: invalid browser proxy URL"));

    BuiltRequest built;
    built.request = QNetworkRequest(url);
    built.method = method.toUtf8();
    built.request.setTransferTimeout(int(std::clamp<qint64>(params.timeoutMs.value_or(5000), 1, INT_MAX)));
    built.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    built.request.setRawHeader("Accept", "application/json");
    const QString token = endpoint.token.value_or(QString()).trimmed();
    const QString password = endpoint.password.value_or(QString()).trimmed();
    if (!token.isEmpty())
        built.request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    else if (!password.isEmpty())
        built.request.setRawHeader("x-vantrel-password", password.toUtf8());
    if (method != QLatin1String("GET") && params.body) {
        built.body = writeAnyJson(*params.body);
        built.request.setRawHeader("Content-Type", "application/json");
    }
    return built;
}

QString httpErrorMessage(int status, const QByteArray &body)
{
    if (const std::optional<AnyCodable> document = protocol::Json::parse(body)) {
        const AnyCodable *error = document->find(QLatin1StringView("error"));
        if (error && error->isString() && !error->asString().trimmed().isEmpty())
            return error->asString();
    }
    const QString text = QString::fromUtf8(body);
    if (!text.contains(QChar::ReplacementCharacter) && !text.trimmed().isEmpty())
        return text.trimmed();
    return QStringLiteral("HTTP %1").arg(status);
}

QStringList collectProxyPaths(const AnyCodable &answer)
{
    std::set<QString> paths;
    auto take = [&paths](const AnyCodable *value) {
        if (value && value->isString() && !value->asString().trimmed().isEmpty())
            paths.insert(value->asString().trimmed());
    };
    // find() gives nothing for anything but an object: other answers name no files.
    take(answer.find(QLatin1StringView("path")));
    take(answer.find(QLatin1StringView("imagePath")));
    if (const AnyCodable *download = answer.find(QLatin1StringView("download")))
        take(download->find(QLatin1StringView("path")));
    return QStringList(paths.begin(), paths.end());
}

bool inside(const QString &canonical, const QStringList &roots)
{
    return std::any_of(roots.cbegin(), roots.cend(), [&canonical](const QString &root) {
        return !root.isEmpty() && (canonical == root || canonical.startsWith(root + QLatin1Char('/')));
    });
}

AnyCodable loadProxyFile(const QString &path, const QStringList &roots)
{
    const QFileInfo info(path);
    if (!info.exists())
        fail(QStringLiteral("browser proxy file not found: ") + path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !inside(canonical, roots) || info.ownerId() != uint(::geteuid()))
        fail(QStringLiteral("browser proxy file not allowed: ") + path);
    const QFileInfo real(canonical);
    if (!real.isFile())
        fail(QStringLiteral("browser proxy file not found: ") + path);
    if (real.size() > MacNodeBrowserProxy::maxFileBytes)
        fail(QStringLiteral("browser proxy file exceeds 10MB: ") + path);
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    const QByteArray bytes = PrivateFiles::readAtMost(file, MacNodeBrowserProxy::maxFileBytes + 1);
    if (bytes.size() > MacNodeBrowserProxy::maxFileBytes)
        fail(QStringLiteral("browser proxy file exceeds 10MB: ") + path);
    AnyCodable::Object entry { { QStringLiteral("path"), AnyCodable(path) },
        { QStringLiteral("base64"), AnyCodable(QString::fromLatin1(bytes.toBase64())) } };
    if (!QFileInfo(path).suffix().isEmpty()) {
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        if (mime.isValid() && !mime.isDefault())
            entry.emplace(QStringLiteral("mimeType"), AnyCodable(mime.name()));
    }
    return AnyCodable(std::move(entry));
}

} // namespace

MacNodeBrowserProxy::MacNodeBrowserProxy(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
}

MacNodeBrowserProxy::PerformRequest MacNodeBrowserProxy::networkTransport(
    std::shared_ptr<QNetworkAccessManager> network)
{
    return [network](QNetworkRequest request, QByteArray method, QByteArray body) -> QCoro::Task<HttpAnswer> {
        // Freed from the event loop, never right after the wait: a reply that times out emits
        // finished from inside its own abort and is still in use when that signal returns.
        QNetworkReply *raw = network->sendCustomRequest(request, method, body);
        QPointer<QNetworkReply> reply(raw);
        if (!raw->isFinished())
            co_await QueuedSignal(raw, &QNetworkReply::finished);
        HttpAnswer answer;
        if (!reply) {
            answer.transportError = QStringLiteral("the request was cancelled");
            co_return answer;
        }
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            answer.status = status.toInt();
            answer.body = reply->readAll();
        } else {
            answer.transportError = reply->errorString();
        }
        co_return answer;
    };
}

MacNodeBrowserProxy::Dependencies MacNodeBrowserProxy::live()
{
    Dependencies deps;
    deps.endpointProvider = [] {
        Endpoint endpoint;
        endpoint.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(GatewayEnvironment::gatewayPort() + 2));
        // The local gateway's credentials belong to the local gateway's neighbour only.
        const AppState *state = SharedInstance<AppState>::current();
        if (state && state->connectionMode() == ConnectionMode::local) {
            const LocalGatewayConfig local = GatewayEndpointStore::localConfig();
            endpoint.token = local.token;
            endpoint.password = local.password;
        }
        return endpoint;
    };
    deps.performRequest = networkTransport(std::make_shared<QNetworkAccessManager>());
    deps.allowedFileRoots = [] {
        QStringList roots;
        for (const QString &folder : { VantrelPaths::stateDirURL(), QDir::tempPath() }) {
            const QString canonical = QFileInfo(folder).canonicalFilePath();
            if (!canonical.isEmpty())
                roots.append(canonical);
        }
        return roots;
    };
    return deps;
}

QCoro::Task<QString> MacNodeBrowserProxy::request(std::optional<QString> paramsJSON)
{
    const RequestParams params = decodeRequestParams(paramsJSON);
    const Endpoint endpoint = m_deps.endpointProvider ? m_deps.endpointProvider() : Endpoint {};
    BuiltRequest built = makeRequest(params, endpoint);
    PerformRequest perform = m_deps.performRequest;
    const HttpAnswer answer = co_await perform(built.request, built.method, built.body);
    if (!answer.status)
        fail(answer.transportError.isEmpty() ? QStringLiteral("browser proxy returned a non-HTTP response")
                                             : answer.transportError);
    if (*answer.status < 200 || *answer.status > 299)
        fail(httpErrorMessage(*answer.status, answer.body));
    // Any JSON value, a bare scalar included, whatever the content type says.
    protocol::JsonError parseError;
    const std::optional<AnyCodable> result = protocol::Json::parse(answer.body, &parseError);
    if (!result)
        fail(QStringLiteral("The data couldn't be read because it isn't valid JSON (%1).").arg(parseError.message));
    const QStringList roots = m_deps.allowedFileRoots ? m_deps.allowedFileRoots() : QStringList {};
    AnyCodable::Array files;
    for (const QString &path : collectProxyPaths(*result))
        files.push_back(loadProxyFile(path, roots));
    AnyCodable::Object payload { { QStringLiteral("result"), *result } };
    if (!files.empty())
        payload.emplace(QStringLiteral("files"), AnyCodable(std::move(files)));
    const QString text = QString::fromUtf8(writeAnyJson(AnyCodable(std::move(payload))));
    co_return text;
}

MacNodeRuntime::Handler MacNodeBrowserProxy::handler(
    std::shared_ptr<MacNodeBrowserProxy> proxy, std::function<bool()> browserControlEnabled)
{
    return [proxy, browserControlEnabled](BridgeInvokeRequest request) -> QCoro::Task<BridgeInvokeResponse> {
        const bool enabled = browserControlEnabled ? browserControlEnabled() : true;
        if (!enabled)
            co_return MacNodeRuntime::failure(request.id, VantrelNodeErrorCode::unavailable,
                QStringLiteral("BROWSER_DISABLED: enable Browser in Settings"));
        const QString payload = co_await proxy->request(request.paramsJSON);
        co_return MacNodeRuntime::success(request.id, payload);
    };
}

} // namespace vantrel
