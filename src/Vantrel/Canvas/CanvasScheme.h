#pragma once
// The canvas's session folders and its URL scheme "vantrel-canvas": how a session key names a
// folder, how canvas URLs are made, what a request answers (a file of the session folder, the
// start page, or an error page), what a show request reports, and which targets are direct.
//
// Everything here is plain code over the file system, so the web view's scheme handler and
// the manager share one mapping and tests check it without a web view.
//
// Containment: a request is served only when the file's canonical path (symbolic links
// resolved) lies inside the canonical path of the session folder; a local file target is
// direct only inside the canonical canvas root. Agent-written paths never reach outside.

#include "VantrelIPC/IpcSchema.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel {

namespace CanvasScheme {

inline constexpr char scheme[] = "vantrel-canvas";
QStringList allSchemes();
bool isCanvasScheme(const QString &scheme);

// Trimmed; empty gives "main"; every scalar outside [A-Za-z0-9_+-] becomes one "_".
QString sanitizeSessionKey(const QString &key);
// vantrel-canvas://<session><path>; the path trimmed, "/" when empty, a "/" put in front, a
// "?" kept inside the path. None when no valid URL results.
std::optional<QUrl> makeURL(const QString &session, const std::optional<QString> &path);
// The URL host that names a session folder, and back. Most folder names are their own host.
// Some are not hosts a URL keeps: a number ("123", "0x1f") is an IPv4 address to QUrl and
// to the web engine, which rewrite it ("0.0.0.123"), and QUrl drops a host with "+" or with
// "-" at either end. Those travel as their UTF-8 bytes in hex followed by ".session"
// ("313233.session"); folder names hold no ".", so no folder is its own host that way.
QString hostForFolder(const QString &folderName);
QString folderForHost(const QString &host);
QString mimeType(const QString &extension);
// "utf-8" for text types, JavaScript, JSON and SVG; empty otherwise.
QString textEncodingName(const QString &mimeType);

// The text as a JSON string literal, quotes included.
QString jsStringLiteral(const QString &text);
QString htmlEscape(const QString &text);

struct Response
{
    QByteArray mimeType;
    QByteArray body;
    // 200 for files and the start page, 403/404/400/500 for the error pages (the engine
    // shows the body either way).
    int status = 200;
};

// How the start page of a session folder without an index looks: as the page's own colour
// scheme preference says, or as the app's palette says.
enum class PageAppearance { automatic, light, dark };

// What the handler serves besides the session folders.
struct Serving
{
    // The folder of the kit's resources, which holds the start page.
    QString resourceBundle;
    PageAppearance appearance = PageAppearance::automatic;
};

// The answer to one request for `url` under the canvas root. The session's root without an
// index page answers the kit's start page, or the welcome page when that cannot be read.
Response response(const QString &canvasRoot, const QUrl &url, const Serving &serving);
// The same with the kit's own resources and the automatic appearance.
Response response(const QString &canvasRoot, const QUrl &url);
// The bytes of a resource at a path relative to `bundle` ("CanvasScaffold/scaffold.html"):
// looked up in its sub-folder, then by its file name alone. None for a path that is empty,
// climbs ("..", "\\"), lacks a base name or an extension, or cannot be read.
std::optional<QByteArray> bundleResource(const QString &bundle, const QString &relativePath);
// The fixed pages.
QByteArray page(const QString &title, const QString &messageHtml);
QByteArray welcomePage(const QString &sessionFolder);

// A target that loads as it is: http, https (any letter case), or a local file inside the
// canvas root (a file: URL or an absolute path naming an existing item that is not a folder).
std::optional<QUrl> directURL(const QString &target, const QString &canvasRoot);
// ok, notFound or welcome for a session-relative target.
CanvasShowStatus localStatus(const QString &sessionDir, const QString &target);
// The show result's status and URL for an effective target.
void fillShowResult(CanvasShowResult &result, const QString &effectiveTarget, const QString &canvasRoot);

// The canvas host's agent-to-UI page: "<host URL>/__vantrel__/a2ui/?platform=macos".
std::optional<QString> resolveA2UIHostUrl(const std::optional<QString> &canvasHostUrl);
// Whether `path` (canonical, symbolic links resolved) lies inside `folder` (canonical).
bool isInside(const QString &path, const QString &folder);

} // namespace CanvasScheme

} // namespace vantrel
