#include "Vantrel/Canvas/CanvasScheme.h"

#include "VantrelKit/ToolDisplay/VantrelKitResources.h"
#include "VantrelProtocol/AnyCodable.h"
#include "VantrelProtocol/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

namespace vantrel::CanvasScheme {

Q_LOGGING_CATEGORY(canvasSchemeLog, "vantrel.canvas.scheme")

namespace {

bool sessionScalar(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '+';
}

const QLatin1String encodedHostSuffix(".session");

// What a URL host parser takes for an IPv4 number: decimal digits, or "0x" and hex digits.
bool readsAsNumber(QStringView name)
{
    if (name.isEmpty())
        return false;
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (name.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        return std::all_of(name.begin() + 2, name.end(),
            [&digit](QChar c) { return digit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); });
    }
    return std::all_of(name.begin(), name.end(), digit);
}

// A folder name that a URL keeps as its host: letters, digits, "_" and inner "-", no number,
// no international name ("xn--"), and QUrl gives it back (lower-cased) as it was.
bool usableAsHost(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_](?:[A-Za-z0-9_-]*[A-Za-z0-9_])?$"));
    if (!plain.match(name).hasMatch() || readsAsNumber(name)
        || name.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive))
        return false;
    QUrl url;
    url.setHost(name, QUrl::StrictMode);
    return url.host() == name.toLower();
}

QString trimmedTarget(const QString &text)
{
    return text.trimmed();
}

// The folder's entry page: index.html, else index.htm (plain existence tests).
std::optional<QString> resolveIndex(const QString &folder)
{
    for (const char *name : { "index.html", "index.htm" }) {
        const QString candidate = folder + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

// The request path as the handler and the status check both read it: before the first "?",
// one leading "/" dropped, percent-decoded (once more, for the handler).
QString sessionRelativePath(QString path)
{
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QUrl::fromPercentEncoding(path.toUtf8());
}

// The session's folder under the root. URL hosts arrive lower-cased, while folder names keep
// the key's letter case, so a folder that differs only in case is found too.
QString sessionFolder(const QString &root, const QString &host)
{
    const QString exact = root + QLatin1Char('/') + host;
    if (QFileInfo(exact).isDir())
        return exact;
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(host, Qt::CaseInsensitive) == 0)
            return root + QLatin1Char('/') + entry;
    }
    return exact;
}

Response htmlPage(int status, const QString &title, const QString &message)
{
    return Response { QByteArrayLiteral("text/html"), page(title, message), status };
}

// The start page's appearance is marked on its root element; "auto" follows the page's own
// colour scheme preference, "light" and "dark" follow the app's palette.
QByteArray withAppearance(QByteArray html, PageAppearance appearance)
{
    if (appearance == PageAppearance::automatic)
        return html;
    static const QByteArray marker = QByteArrayLiteral("data-appearance=\"auto\"");
    const qsizetype at = html.indexOf(marker);
    if (at < 0)
        return html;
    html.replace(at, marker.size(),
        appearance == PageAppearance::dark ? QByteArrayLiteral("data-appearance=\"dark\"")
                                           : QByteArrayLiteral("data-appearance=\"light\""));
    return html;
}

} // namespace

QStringList allSchemes()
{
    return { QString::fromLatin1(scheme) };
}

bool isCanvasScheme(const QString &value)
{
    return allSchemes().contains(value);
}

QString sanitizeSessionKey(const QString &key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("main");
    QString out;
    for (const char32_t c : trimmed.toUcs4())
        out.append(sessionScalar(c) ? QChar(char16_t(c)) : QLatin1Char('_'));
    return out;
}

QString hostForFolder(const QString &folderName)
{
    if (usableAsHost(folderName))
        return folderName;
    return QString::fromLatin1(folderName.toUtf8().toHex()) + encodedHostSuffix;
}

QString folderForHost(const QString &host)
{
    if (!host.endsWith(encodedHostSuffix, Qt::CaseInsensitive))
        return host;
    const QByteArray hex = host.chopped(encodedHostSuffix.size()).toLatin1();
    static const QRegularExpression lowerHex(QStringLiteral("^(?:[0-9a-f]{2})+$"));
    if (!lowerHex.match(QString::fromLatin1(hex)).hasMatch())
        return host;
    const QString name = QString::fromUtf8(QByteArray::fromHex(hex));
    // Only the form hostForFolder gives: a folder name that cannot be its own host.
    return sanitizeSessionKey(name) == name && !usableAsHost(name) ? name : host;
}

std::optional<QUrl> makeURL(const QString &session, const std::optional<QString> &path)
{
    QString p = trimmedTarget(path.value_or(QStringLiteral("/")));
    if (p.isEmpty() || p == QLatin1String("/"))
        p = QStringLiteral("/");
    else if (!p.startsWith(QLatin1Char('/')))
        p.prepend(QLatin1Char('/'));
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme));
    url.setHost(hostForFolder(session), QUrl::StrictMode);
    // Every "?" and "#" stays part of the path: encode them before the path is set.
    QString encoded = p;
    encoded.replace(QLatin1Char('%'), QLatin1String("%25"));
    encoded.replace(QLatin1Char('?'), QLatin1String("%3F"));
    encoded.replace(QLatin1Char('#'), QLatin1String("%23"));
    url.setPath(encoded, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString mimeType(const QString &extension)
{
    static const QHash<QString, QString> types {
        { QStringLiteral("html"), QStringLiteral("text/html") },
        { QStringLiteral("htm"), QStringLiteral("text/html") },
        { QStringLiteral("js"), QStringLiteral("application/javascript") },
        { QStringLiteral("mjs"), QStringLiteral("application/javascript") },
        { QStringLiteral("css"), QStringLiteral("text/css") },
        { QStringLiteral("json"), QStringLiteral("application/json") },
        { QStringLiteral("map"), QStringLiteral("application/json") },
        { QStringLiteral("svg"), QStringLiteral("image/svg+xml") },
        { QStringLiteral("png"), QStringLiteral("image/png") },
        { QStringLiteral("jpg"), QStringLiteral("image/jpeg") },
        { QStringLiteral("jpeg"), QStringLiteral("image/jpeg") },
        { QStringLiteral("gif"), QStringLiteral("image/gif") },
        { QStringLiteral("ico"), QStringLiteral("image/x-icon") },
        { QStringLiteral("woff2"), QStringLiteral("font/woff2") },
        { QStringLiteral("woff"), QStringLiteral("font/woff") },
        { QStringLiteral("ttf"), QStringLiteral("font/ttf") },
        { QStringLiteral("wasm"), QStringLiteral("application/wasm") },
    };
    return types.value(extension.toLower(), QStringLiteral("application/octet-stream"));
}

QString textEncodingName(const QString &type)
{
    if (type.startsWith(QLatin1String("text/")) || type == QLatin1String("application/javascript")
        || type == QLatin1String("application/json") || type == QLatin1String("image/svg+xml"))
        return QStringLiteral("utf-8");
    return QString();
}

QString jsStringLiteral(const QString &text)
{
    const std::optional<QByteArray> json = protocol::Json::serialize(protocol::AnyCodable(text));
    return json ? QString::fromUtf8(*json) : QStringLiteral("\"\"");
}

QString htmlEscape(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

QByteArray page(const QString &title, const QString &messageHtml)
{
    const QString html = QStringLiteral(
        "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>%1</title>\n"
        "<style>\n:root { color-scheme: light; }\nhtml, body { height: 100%; margin: 0; }\n"
        "body { font: 13px system-ui, -apple-system, sans-serif; display: flex; align-items: center; "
        "justify-content: center; background: #fff; color: #111827; }\n"
        ".card { max-width: 520px; padding: 18px; border-radius: 12px; border: 1px solid rgba(0,0,0,.08); "
        "box-shadow: 0 10px 30px rgba(0,0,0,.08); }\n.muted { color: #6b7280; margin-top: 8px; }\n"
        "code { font-family: ui-monospace, SFMono-Regular, Menlo, monospace; }\n</style>\n</head>\n"
        "<body>\n<div class=\"card\">\n<div>%2</div>\n</div>\n</body>\n</html>\n")
                             .arg(htmlEscape(title), messageHtml);
    return html.toUtf8();
}

QByteArray welcomePage(const QString &sessionFolder)
{
    const QString message = QStringLiteral("<div style=\"font-weight: 600; font-size: 14px;\">Canvas is ready.</div>"
                                           "<div class=\"muted\">Create <code>index.html</code> in:</div>"
                                           "<div style=\"margin-top: 10px;\"><code>%1</code></div>")
                                .arg(htmlEscape(sessionFolder));
    return page(QStringLiteral("Canvas"), message);
}

bool isInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    if (path == folder)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

std::optional<QByteArray> bundleResource(const QString &bundle, const QString &relativePath)
{
    const QString trimmed = relativePath.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1String("..")) || trimmed.contains(QLatin1Char('\\')))
        return std::nullopt;
    QStringList pieces = trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const QString fileName = pieces.takeLast();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == fileName.size() - 1)
        return std::nullopt;
    QStringList candidates;
    if (!pieces.isEmpty())
        candidates.append(bundle + QLatin1Char('/') + pieces.join(QLatin1Char('/')) + QLatin1Char('/') + fileName);
    candidates.append(bundle + QLatin1Char('/') + fileName);
    for (const QString &candidate : std::as_const(candidates)) {
        if (!QFileInfo(candidate).isFile())
            continue;
        QFile file(candidate);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    return std::nullopt;
}

Response response(const QString &canvasRoot, const QUrl &url)
{
    return response(canvasRoot, url, Serving { VantrelKitResources::bundle(), PageAppearance::automatic });
}

Response response(const QString &canvasRoot, const QUrl &url, const Serving &serving)
{
    if (url.scheme().isEmpty() || !isCanvasScheme(url.scheme()))
        return htmlPage(400, QStringLiteral("Canvas"), QStringLiteral("Invalid scheme."));
    const QString host = url.host(QUrl::FullyDecoded);
    // A host QUrl cannot hold ("..", an encoded "/") leaves the URL invalid and without a host:
    // a session was named, an invalid one.
    if (host.isEmpty() && !url.isValid())
        return htmlPage(400, QStringLiteral("Canvas"), QStringLiteral("Invalid session."));
    if (host.isEmpty())
        return htmlPage(400, QStringLiteral("Canvas"), QStringLiteral("Missing session."));
    if (host.contains(QLatin1Char('/')) || host.contains(QLatin1String("..")))
        return htmlPage(400, QStringLiteral("Canvas"), QStringLiteral("Invalid session."));

    const QString folder = sessionFolder(canvasRoot, folderForHost(host));
    const QString requestPath = sessionRelativePath(url.path(QUrl::FullyDecoded));

    if (requestPath.isEmpty() && !resolveIndex(folder)) {
        if (std::optional<QByteArray> scaffold
            = bundleResource(serving.resourceBundle, QStringLiteral("CanvasScaffold/scaffold.html")))
            return Response { QByteArrayLiteral("text/html"), withAppearance(*scaffold, serving.appearance), 200 };
        return Response { QByteArrayLiteral("text/html"), welcomePage(folder), 200 };
    }

    // The file: the candidate itself, or a folder's entry page.
    const QString candidate = folder + QLatin1Char('/') + requestPath;
    const QFileInfo candidateInfo(candidate);
    std::optional<QString> file;
    if (candidateInfo.exists())
        file = candidateInfo.isDir() ? resolveIndex(candidate) : std::optional<QString>(candidate);
    if (!file)
        return htmlPage(404, QStringLiteral("Canvas: 404"), QStringLiteral("Not Found"));

    // Containment on canonical paths: "..", percent-encoded or not, and symbolic links that
    // point out of the session folder are all refused.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = QFileInfo(*file).canonicalFilePath();
    if (!isInside(canonicalFile, canonicalFolder) || QFileInfo(canonicalFile).isDir())
        return htmlPage(403, QStringLiteral("Canvas: 403"), QStringLiteral("Forbidden"));

    QFile reader(canonicalFile);
    if (!reader.open(QIODevice::ReadOnly)) {
        qCWarning(canvasSchemeLog).noquote()
            << "failed reading" << canonicalFile + QStringLiteral(":") << reader.errorString();
        return htmlPage(500, QStringLiteral("Canvas error"), QStringLiteral("Failed to read file."));
    }
    Response answer;
    answer.body = reader.readAll();
    answer.mimeType = mimeType(QFileInfo(canonicalFile).suffix()).toLatin1();
    qCDebug(canvasSchemeLog).noquote() << "served" << host + QLatin1Char('/') + requestPath << "->" << canonicalFile;
    return answer;
}

std::optional<QUrl> directURL(const QString &target, const QString &canvasRoot)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    const QString lowerScheme = parsed.scheme().toLower();
    if (parsed.isValid() && (lowerScheme == QLatin1String("https") || lowerScheme == QLatin1String("http")))
        return parsed;
    QString localPath;
    if (parsed.isValid() && lowerScheme == QLatin1String("file"))
        localPath = parsed.toLocalFile();
    else if (trimmed.startsWith(QLatin1Char('/')))
        localPath = trimmed;
    if (localPath.isEmpty())
        return std::nullopt;
    const QFileInfo info(localPath);
    if (!info.exists() || info.isDir())
        return std::nullopt;
    const QString canonicalRoot = QFileInfo(canvasRoot).canonicalFilePath();
    if (!isInside(info.canonicalFilePath(), canonicalRoot))
        return std::nullopt;
    return QUrl::fromLocalFile(info.canonicalFilePath());
}

CanvasShowStatus localStatus(const QString &sessionDir, const QString &target)
{
    const QString path = sessionRelativePath(target.trimmed());
    if (path.isEmpty())
        return resolveIndex(sessionDir) ? CanvasShowStatus::ok : CanvasShowStatus::welcome;
    const QFileInfo info(sessionDir + QLatin1Char('/') + path);
    if (!info.exists() || !isInside(info.canonicalFilePath(), QFileInfo(sessionDir).canonicalFilePath()))
        return CanvasShowStatus::notFound;
    if (info.isDir())
        return resolveIndex(info.filePath()) ? CanvasShowStatus::ok : CanvasShowStatus::notFound;
    return CanvasShowStatus::ok;
}

void fillShowResult(CanvasShowResult &result, const QString &effectiveTarget, const QString &canvasRoot)
{
    if (const std::optional<QUrl> direct = directURL(effectiveTarget, canvasRoot)) {
        result.status = CanvasShowStatus::web;
        result.url = direct->toString(QUrl::FullyEncoded);
        return;
    }
    result.status = localStatus(result.directory, effectiveTarget);
    const QString folderName = QFileInfo(result.directory).fileName();
    const std::optional<QUrl> url = makeURL(folderName, effectiveTarget);
    result.url = url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt;
}

std::optional<QString> resolveA2UIHostUrl(const std::optional<QString> &canvasHostUrl)
{
    const QString raw = canvasHostUrl.value_or(QString()).trimmed();
    if (raw.isEmpty())
        return std::nullopt;
    QUrl url(raw, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("__vantrel__/a2ui/"));
    return url.toString(QUrl::FullyEncoded) + QStringLiteral("?platform=macos");
}

} // namespace vantrel::CanvasScheme
