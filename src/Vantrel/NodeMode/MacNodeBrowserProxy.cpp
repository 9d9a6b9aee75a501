#include "Vantrel/NodeMode/MacNodeBrowserProxy.h"

#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QCoro/QCoroNetworkReply>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>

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

struct RequestParams
{
    std::optional<QString> method;
    std::optional<QString> path;
    std::optional<QJsonObject> query;
    std::optional<QJsonValue> body;
    std::optional<qint64> timeoutMs;
    std::optional<QString> profile;
};

// JSON of any kind at the top level, a bare scalar included.
std::optional<QJsonValue> parseAnyJson(const QByteArray &bytes, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "\n]", &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        *error = parseError.error != QJsonParseError::NoError
            ? QStringLiteral("The data couldn't be read because it isn't valid JSON (%1).")
                  .arg(parseError.errorString())
            : QStringLiteral("The data couldn't be read because it isn't valid JSON.");
        return std::nullopt;
    }
    return document.array().at(0);
}

QByteArray writeAnyJson(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QString> optionalString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        fail(QStringLiteral("The data couldn't be read because it isn't in the correct format (%1 is not a string).")
                 .arg(QLatin1String(key)));
    return value.toString();
}

RequestParams decodeRequestParams(const std::optional<QString> &paramsJSON)
{
    if (!paramsJSON)
        fail(QStringLiteral("INVALID_REQUEST: paramsJSON required"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(paramsJSON->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        fail(QStringLiteral("The data couldn't be read because it isn't in the correct format."));
    const QJsonObject object = document.object();
    RequestParams params;
    params.method = optionalString(object, "method");
    params.path = optionalString(object, "path");
    params.profile = optionalString(object, "profile");
    const QJsonValue query = object.value(QLatin1String("query"));
    if (query.isObject())
        params.query = query.toObject();
    else if (!query.isUndefined() && !query.isNull())
        fail(QStringLiteral(
            "The data couldn't be read because it isn't in the correct format (query is not an object)."));
    const QJsonValue body = object.value(QLatin1String("body"));
    if (!body.isUndefined() && !body.isNull())
        params.body = body;
    const QJsonValue timeout = object.value(QLatin1String("timeoutMs"));
    if (!timeout.isUndefined() && !timeout.isNull()) {
        const double number = timeout.toDouble(std::nan(""));
        if (!timeout.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15)
            fail(QStringLiteral(
                "The data couldn't be read because it isn't in the correct format (timeoutMs is not an integer)."));
        params.timeoutMs = qint64(number);
    }
    return params;
}

// The query text of one value; nothing for null.
std::optional<QString> stringValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Array:
    case QJsonValue::Object:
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
        QStringList keys = params.query->keys();
        std::sort(keys.begin(), keys.end());
        for (const QString &key : keys) {
            if (const std::optional<QString> text = stringValue(params.query->value(key)))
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
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonValue error = document.object().value(QLatin1String("error"));
        if (error.isString() && !error.toString().trimmed().isEmpty())
            return error.toString();
    }
    const QString text = QString::fromUtf8(body);
    if (!text.contains(QChar::ReplacementCharacter) && !text.trimmed().isEmpty())
        return text.trimmed();
    return QStringLiteral("HTTP %1").arg(status);
}

QStringList collectProxyPaths(const QJsonValue &answer)
{
    if (!answer.isObject())
        return {};
    const QJsonObject object = answer.toObject();
    std::set<QString> paths;
    auto take = [&paths](const QJsonValue &value) {
        if (value.isString() && !value.toString().trimmed().isEmpty())
            paths.insert(value.toString().trimmed());
    };
    take(object.value(QLatin1String("path")));
    take(object.value(QLatin1String("imagePath")));
    take(object.value(QLatin1String("download")).toObject().value(QLatin1String("path")));
    return QStringList(paths.begin(), paths.end());
}

bool inside(const QString &canonical, const QStringList &roots)
{
    return std::any_of(roots.cbegin(), roots.cend(), [&canonical](const QString &root) {
        return !root.isEmpty() && (canonical == root || canonical.startsWith(root + QLatin1Char('/')));
    });
}

QJsonObject loadProxyFile(const QString &path, const QStringList &roots)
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
    const QByteArray bytes = file.read(MacNodeBrowserProxy::maxFileBytes + 1);
    if (bytes.size() > MacNodeBrowserProxy::maxFileBytes)
        fail(QStringLiteral("browser proxy file exceeds 10MB: ") + path);
    QJsonObject entry { { QStringLiteral("path"), path },
        { QStringLiteral("base64"), QString::fromLatin1(bytes.toBase64()) } };
    if (!QFileInfo(path).suffix().isEmpty()) {
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        if (mime.isValid() && !mime.isDefault())
            entry.insert(QStringLiteral("mimeType"), mime.name());
    }
    return entry;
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
        std::unique_ptr<QNetworkReply> reply(network->sendCustomRequest(request, method, body));
        co_await reply.get();
        HttpAnswer answer;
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
    QString parseError;
    const std::optional<QJsonValue> result = parseAnyJson(answer.body, &parseError);
    if (!result)
        fail(parseError);
    const QStringList roots = m_deps.allowedFileRoots ? m_deps.allowedFileRoots() : QStringList {};
    QJsonArray files;
    for (const QString &path : collectProxyPaths(*result))
        files.append(loadProxyFile(path, roots));
    QJsonObject payload { { QStringLiteral("result"), *result } };
    if (!files.isEmpty())
        payload.insert(QStringLiteral("files"), files);
    co_return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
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
