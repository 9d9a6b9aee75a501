// The session folders and the "vantrel-canvas" mapping, over real folders, files and links.
#include "Vantrel/Canvas/CanvasNavigationPolicy.h"
#include "Vantrel/Canvas/CanvasScheme.h"
#include "VantrelKit/ToolDisplay/VantrelKitResources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace CanvasSchemeTests {

using namespace vantrel;
using namespace Qt::StringLiterals;

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct Root
{
    Root()
    {
        root = dir.path() + u"/canvas"_s;
        QDir().mkpath(root + u"/main"_s);
    }
    CanvasScheme::Response get(const QString &url) const { return CanvasScheme::response(root, QUrl(url)); }
    QTemporaryDir dir;
    QString root;
};

bool isPage(const CanvasScheme::Response &response, const char *text)
{
    return response.mimeType == "text/html" && response.body.contains(text);
}

} // namespace

TEST(CanvasScheme, sessionKeysNameFolders)
{
    EXPECT_EQ(CanvasScheme::sanitizeSessionKey(u"   "_s), u"main"_s);
    EXPECT_EQ(CanvasScheme::sanitizeSessionKey(u" agent:main:main "_s), u"agent_main_main"_s);
    EXPECT_EQ(CanvasScheme::sanitizeSessionKey(u"a b/../c+D-1"_s), u"a_b____c+D-1"_s);
    EXPECT_EQ(CanvasScheme::sanitizeSessionKey(u"\U0001F600x"_s), u"_x"_s);
}

TEST(CanvasScheme, urlsCarryQueriesInThePath)
{
    EXPECT_EQ(CanvasScheme::makeURL(u"main"_s, std::nullopt)->toString(), u"vantrel-canvas://main/"_s);
    EXPECT_EQ(CanvasScheme::makeURL(u"main"_s, u"  "_s)->toString(), u"vantrel-canvas://main/"_s);
    const QUrl url = *CanvasScheme::makeURL(u"main"_s, u"page.html?x=1"_s);
    EXPECT_TRUE(url.query().isEmpty());
    EXPECT_EQ(url.path(), u"/page.html?x=1"_s);
    EXPECT_EQ(CanvasScheme::makeURL(u"main"_s, u"/a b.html"_s)->toString(QUrl::FullyEncoded),
        u"vantrel-canvas://main/a%20b.html"_s);
}

TEST(CanvasScheme, mimeTypesAndEncodings)
{
    EXPECT_EQ(CanvasScheme::mimeType(u"HTML"_s), u"text/html"_s);
    EXPECT_EQ(CanvasScheme::mimeType(u"mjs"_s), u"application/javascript"_s);
    EXPECT_EQ(CanvasScheme::mimeType(u"wasm"_s), u"application/wasm"_s);
    EXPECT_EQ(CanvasScheme::mimeType(u""_s), u"application/octet-stream"_s);
    EXPECT_EQ(CanvasScheme::mimeType(u"exe"_s), u"application/octet-stream"_s);
    EXPECT_EQ(CanvasScheme::textEncodingName(u"image/svg+xml"_s), u"utf-8"_s);
    EXPECT_EQ(CanvasScheme::textEncodingName(u"text/css"_s), u"utf-8"_s);
    EXPECT_TRUE(CanvasScheme::textEncodingName(u"image/png"_s).isEmpty());
}

TEST(CanvasScheme, servesFilesAndIndexPages)
{
    Root r;
    write(r.root + u"/main/app.JS"_s, "let a = 1;");
    write(r.root + u"/main/sub/index.htm"_s, "<p>sub</p>");
    write(r.root + u"/main/a b.txt"_s, "spaced");
    const auto js = r.get(u"vantrel-canvas://main/app.JS"_s);
    EXPECT_EQ(js.mimeType, "application/javascript");
    EXPECT_EQ(js.body, "let a = 1;");
    const auto sub = r.get(u"vantrel-canvas://main/sub/"_s);
    EXPECT_EQ(sub.mimeType, "text/html");
    EXPECT_EQ(sub.body, "<p>sub</p>");
    EXPECT_EQ(r.get(u"vantrel-canvas://main/a%20b.txt"_s).body, "spaced");
    // The query stays out of the file name.
    EXPECT_EQ(r.get(u"vantrel-canvas://main/app.JS?v=2"_s).body, "let a = 1;");
    EXPECT_EQ(
        r.get(QString::fromUtf8(CanvasScheme::makeURL(u"main"_s, u"app.JS?v=2"_s)->toEncoded())).body, "let a = 1;");
}

TEST(CanvasScheme, errorPages)
{
    Root r;
    EXPECT_TRUE(isPage(r.get(u"https://main/x"_s), "Invalid scheme."));
    EXPECT_TRUE(isPage(r.get(u"vantrel-canvas:///x"_s), "Missing session."));
    // What the web engine hands over for a host of "..": a URL that QUrl refuses for its host.
    for (const char *url :
        { "vantrel-canvas://../x", "vantrel-canvas://%2E%2E/x", "vantrel-canvas://a%2Fb/x", "vantrel-canvas://../" }) {
        EXPECT_TRUE(isPage(CanvasScheme::response(r.root, QUrl::fromEncoded(url)), "Invalid session.")) << url;
        EXPECT_TRUE(isPage(r.get(QString::fromUtf8(url)), "Invalid session.")) << url;
    }
    EXPECT_TRUE(isPage(r.get(u"vantrel-canvas://main/nothing/"_s), "Not Found"));
    EXPECT_TRUE(isPage(r.get(u"vantrel-canvas://main/missing.html"_s), "Not Found"));
    QDir().mkpath(r.root + u"/main/empty"_s);
    EXPECT_TRUE(isPage(r.get(u"vantrel-canvas://main/empty/"_s), "Not Found"));
}

TEST(CanvasScheme, rootWithoutIndexShowsTheKitsScaffold)
{
    Root r;
    const std::optional<QByteArray> scaffold
        = CanvasScheme::bundleResource(VantrelKitResources::bundle(), u"CanvasScaffold/scaffold.html"_s);
    ASSERT_TRUE(scaffold);
    // The page that the app's debug status reaches.
    EXPECT_TRUE(scaffold->contains("globalThis.__vantrel = api"));
    EXPECT_TRUE(scaffold->contains("api.setDebugStatusEnabled = "));
    EXPECT_TRUE(scaffold->contains("api.setStatus = "));
    EXPECT_TRUE(scaffold->contains("data-appearance=\"auto\""));
    EXPECT_FALSE(scaffold->contains("vantrelA2UI"));

    // Only the session's root: with or without a path, a query or a fragment.
    for (const char *url : { "vantrel-canvas://main/", "vantrel-canvas://main", "vantrel-canvas://main/?x=1",
             "vantrel-canvas://main/#top", "vantrel-canvas://MAIN/" }) {
        const auto answer = r.get(QString::fromUtf8(url));
        EXPECT_EQ(answer.mimeType, "text/html") << url;
        EXPECT_EQ(answer.status, 200) << url;
        EXPECT_EQ(answer.body, *scaffold) << url;
    }
    // A sub-folder without an index, and a path that names nothing, are not the start page.
    QDir().mkpath(r.root + u"/main/sub"_s);
    EXPECT_TRUE(isPage(r.get(u"vantrel-canvas://main/sub/"_s), "Not Found"));
    EXPECT_TRUE(isPage(r.get(u"vantrel-canvas://main/index.html"_s), "Not Found"));
    // Another session's folder that does not exist yet gets the start page too.
    EXPECT_EQ(r.get(u"vantrel-canvas://later/"_s).body, *scaffold);

    // The app's palette chooses its look; the automatic one leaves the page as it is.
    const QUrl rootUrl(u"vantrel-canvas://main/"_s);
    const QString kit = VantrelKitResources::bundle();
    using A = CanvasScheme::PageAppearance;
    const QByteArray dark = CanvasScheme::response(r.root, rootUrl, { kit, A::dark }).body;
    const QByteArray light = CanvasScheme::response(r.root, rootUrl, { kit, A::light }).body;
    EXPECT_TRUE(dark.contains("<html lang=\"en\" data-appearance=\"dark\">"));
    EXPECT_TRUE(light.contains("<html lang=\"en\" data-appearance=\"light\">"));
    EXPECT_EQ(CanvasScheme::response(r.root, rootUrl, { kit, A::automatic }).body, *scaffold);
    EXPECT_EQ(dark.size(), scaffold->size());

    // Once an index page exists (either name; a folder of that name counts), it is served.
    write(r.root + u"/main/index.htm"_s, "<p>home</p>");
    EXPECT_EQ(r.get(u"vantrel-canvas://main/"_s).body, "<p>home</p>");
    write(r.root + u"/main/index.html"_s, "<p>html</p>");
    EXPECT_EQ(r.get(u"vantrel-canvas://main/"_s).body, "<p>html</p>");
    QDir().mkpath(r.root + u"/dirs/index.html"_s);
    EXPECT_NE(r.get(u"vantrel-canvas://dirs/"_s).body, *scaffold);
}

TEST(CanvasScheme, withoutTheScaffoldTheRootShowsTheWelcomePage)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u"/can<&>vas"_s;
    QDir().mkpath(root + u"/main"_s);
    const QString emptyBundle = dir.path() + u"/bundle"_s;
    QDir().mkpath(emptyBundle);
    const CanvasScheme::Serving serving { emptyBundle, CanvasScheme::PageAppearance::dark };
    const auto answer = CanvasScheme::response(root, QUrl(u"vantrel-canvas://main/"_s), serving);
    EXPECT_TRUE(isPage(answer, "Canvas is ready."));
    EXPECT_TRUE(answer.body.contains("can&lt;&amp;&gt;vas/main"));
    // An unreadable scaffold counts as absent.
    QDir().mkpath(emptyBundle + u"/CanvasScaffold/scaffold.html"_s);
    EXPECT_TRUE(isPage(CanvasScheme::response(root, QUrl(u"vantrel-canvas://main/"_s), serving), "Canvas is ready."));
    write(root + u"/main/index.htm"_s, "<p>home</p>");
    EXPECT_EQ(CanvasScheme::response(root, QUrl(u"vantrel-canvas://main/"_s), serving).body, "<p>home</p>");
}

TEST(CanvasScheme, bundleResourceLookup)
{
    QTemporaryDir dir;
    const QString bundle = dir.path() + u"/bundle"_s;
    write(bundle + u"/CanvasScaffold/scaffold.html"_s, "in folder");
    write(bundle + u"/only.html"_s, "top level");
    write(bundle + u"/noext"_s, "x");
    write(bundle + u"/.html"_s, "x");
    write(dir.path() + u"/outside.html"_s, "outside");
    const struct
    {
        QString path;
        std::optional<QByteArray> expected;
    } cases[] = {
        { u"CanvasScaffold/scaffold.html"_s, QByteArray("in folder") },
        { u"  /CanvasScaffold//scaffold.html "_s, QByteArray("in folder") },
        // Not in the named sub-folder: found by its file name alone.
        { u"Elsewhere/only.html"_s, QByteArray("top level") },
        { u"only.html"_s, QByteArray("top level") },
        { u"scaffold.html"_s, std::nullopt },
        { u"../outside.html"_s, std::nullopt },
        { u"CanvasScaffold\\scaffold.html"_s, std::nullopt },
        { u"noext"_s, std::nullopt },
        { u".html"_s, std::nullopt },
        { u"CanvasScaffold/"_s, std::nullopt },
        { u"  "_s, std::nullopt },
        { u"missing.html"_s, std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CanvasScheme::bundleResource(bundle, c.path), c.expected) << c.path.toStdString();
}

TEST(CanvasScheme, nothingOutsideTheSessionFolderIsServed)
{
    Root r;
    write(r.root + u"/secret.txt"_s, "root secret");
    write(r.root + u"/main-other/page.html"_s, "sibling");
    write(r.dir.path() + u"/outside.txt"_s, "outside");
    write(r.root + u"/main/ok.txt"_s, "ok");
    QFile::link(r.dir.path() + u"/outside.txt"_s, r.root + u"/main/link.txt"_s);
    QFile::link(r.dir.path(), r.root + u"/main/linkdir"_s);
    QFile::link(r.root + u"/main/ok.txt"_s, r.root + u"/main/inner-link.txt"_s);
    const char *refused[] = {
        "vantrel-canvas://main/%2e%2e/secret.txt",
        "vantrel-canvas://main/%252e%252e/secret.txt",
        "vantrel-canvas://main/..%2fsecret.txt",
        "vantrel-canvas://main/%252E%252E%252Fmain-other/page.html",
        "vantrel-canvas://main/link.txt",
        "vantrel-canvas://main/linkdir/outside.txt",
    };
    for (const char *url : refused) {
        const auto answer = r.get(QString::fromUtf8(url));
        EXPECT_FALSE(
            answer.body.contains("secret") || answer.body.contains("sibling") || answer.body.contains("outside"))
            << url;
        EXPECT_TRUE(isPage(answer, "Forbidden") || isPage(answer, "Not Found")) << url;
    }
    EXPECT_TRUE(isPage(r.get(u"vantrel-canvas://main/link.txt"_s), "Forbidden"));
    EXPECT_EQ(r.get(u"vantrel-canvas://main/inner-link.txt"_s).body, "ok");
    QUrl dotted;
    dotted.setScheme(u"vantrel-canvas"_s);
    dotted.setHost(u"a..b"_s, QUrl::TolerantMode);
    dotted.setPath(u"/x"_s);
    const auto answer = CanvasScheme::response(r.root, dotted);
    EXPECT_TRUE(isPage(answer, "Invalid session.") || isPage(answer, "Missing session."));
}

TEST(CanvasScheme, upperCaseFoldersAreFoundFromLowerCaseHosts)
{
    Root r;
    write(r.root + u"/Agent_X/page.html"_s, "upper");
    EXPECT_EQ(r.get(u"vantrel-canvas://agent_x/page.html"_s).body, "upper");
}

// Folder names that a URL does not keep as its host still get their own pages: numbers are
// IPv4 addresses to QUrl and to the web engine ("123" becomes "0.0.0.123"), and QUrl drops a
// host with "+" or with "-" at either end.
TEST(CanvasScheme, everySessionFolderHasAHostThatFindsIt)
{
    Root r;
    struct Case
    {
        QString folder;
        QString host;
    };
    const Case cases[] = {
        { u"123"_s, u"313233.session"_s },
        { u"0x1F"_s, u"30783146.session"_s },
        { u"0x"_s, u"3078.session"_s },
        { u"4294967296"_s, u"34323934393637323936.session"_s },
        { u"whatsapp_+4915112345678"_s, u"77686174736170705f2b34393135313132333435363738.session"_s },
        { u"a+b"_s, u"612b62.session"_s },
        { u"-a"_s, u"2d61.session"_s },
        { u"a-"_s, u"612d.session"_s },
        { u"xn--nxasmq6b"_s, u"786e2d2d6e7861736d713662.session"_s },
        // Ordinary names keep their shape.
        { u"main"_s, u"main"_s },
        { u"agent_main_main"_s, u"agent_main_main"_s },
        { u"Agent_X"_s, u"agent_x"_s },
        { u"a-1"_s, u"a-1"_s },
        { u"0x1g"_s, u"0x1g"_s },
        { u"12a"_s, u"12a"_s },
        { u"_"_s, u"_"_s },
    };
    for (const Case &c : cases) {
        write(r.root + u"/"_s + c.folder + u"/index.html"_s, c.folder.toUtf8());
        const std::optional<QUrl> url = CanvasScheme::makeURL(c.folder, u"/"_s);
        ASSERT_TRUE(url) << c.folder.toStdString();
        // As the web engine hands it back: parsed again from its text.
        const QUrl received(url->toString(QUrl::FullyEncoded));
        EXPECT_EQ(received.host(), c.host) << c.folder.toStdString();
        EXPECT_EQ(CanvasScheme::response(r.root, received).body, c.folder.toUtf8()) << c.folder.toStdString();
    }
    // Only the form the canvas makes is read back: not a name with the suffix, and not the hex
    // of a name that is its own host.
    EXPECT_EQ(CanvasScheme::folderForHost(u"main.session"_s), u"main.session"_s);
    EXPECT_EQ(CanvasScheme::folderForHost(u"6d61696e.session"_s), u"6d61696e.session"_s);
    EXPECT_EQ(CanvasScheme::folderForHost(u"2f2e2e.session"_s), u"2f2e2e.session"_s); // "/.."
}

TEST(CanvasScheme, localStatus)
{
    Root r;
    const QString session = r.root + u"/main"_s;
    EXPECT_EQ(CanvasScheme::localStatus(session, u"/"_s), CanvasShowStatus::welcome);
    write(session + u"/index.htm"_s, "x");
    EXPECT_EQ(CanvasScheme::localStatus(session, u""_s), CanvasShowStatus::ok);
    write(session + u"/page.html"_s, "x");
    EXPECT_EQ(CanvasScheme::localStatus(session, u"  page.html?x=1 "_s), CanvasShowStatus::ok);
    QDir().mkpath(session + u"/sub"_s);
    EXPECT_EQ(CanvasScheme::localStatus(session, u"sub"_s), CanvasShowStatus::notFound);
    EXPECT_EQ(CanvasScheme::localStatus(session, u"nothing/"_s), CanvasShowStatus::notFound);
    write(r.root + u"/other/x.html"_s, "x");
    EXPECT_EQ(CanvasScheme::localStatus(session, u"../other/x.html"_s), CanvasShowStatus::notFound);
}

TEST(CanvasScheme, directTargets)
{
    Root r;
    write(r.root + u"/main/page.html"_s, "x");
    write(r.dir.path() + u"/outside.html"_s, "x");
    EXPECT_EQ(CanvasScheme::directURL(u" HTTPS://example.com/a "_s, r.root)->host(), u"example.com"_s);
    EXPECT_TRUE(CanvasScheme::directURL(u"http://127.0.0.1:8080/"_s, r.root));
    const QString inside = r.root + u"/main/page.html"_s;
    EXPECT_EQ(CanvasScheme::directURL(inside, r.root)->toLocalFile(), QFileInfo(inside).canonicalFilePath());
    EXPECT_TRUE(CanvasScheme::directURL(QUrl::fromLocalFile(inside).toString(), r.root));
    // Outside the canvas root: not direct (and so looked up in the session folder).
    EXPECT_FALSE(CanvasScheme::directURL(r.dir.path() + u"/outside.html"_s, r.root));
    EXPECT_FALSE(CanvasScheme::directURL(QUrl::fromLocalFile(r.dir.path() + u"/outside.html"_s).toString(), r.root));
    EXPECT_FALSE(CanvasScheme::directURL(u"/etc/passwd"_s, r.root));
    EXPECT_FALSE(CanvasScheme::directURL(r.root + u"/main"_s, r.root));
    EXPECT_FALSE(CanvasScheme::directURL(u"data:text/html,hi"_s, r.root));
}

TEST(CanvasScheme, a2uiHostUrl)
{
    EXPECT_EQ(CanvasScheme::resolveA2UIHostUrl(u" http://127.0.0.1:18793 "_s),
        u"http://127.0.0.1:18793/__vantrel__/a2ui/?platform=macos"_s);
    EXPECT_EQ(
        CanvasScheme::resolveA2UIHostUrl(u"http://h:1/base/"_s), u"http://h:1/base/__vantrel__/a2ui/?platform=macos"_s);
    EXPECT_FALSE(CanvasScheme::resolveA2UIHostUrl(std::nullopt));
    EXPECT_FALSE(CanvasScheme::resolveA2UIHostUrl(u"  "_s));
    EXPECT_FALSE(CanvasScheme::resolveA2UIHostUrl(u"http://[bad"_s));
}

TEST(CanvasNavigationPolicy, decisions)
{
    using D = CanvasNavigationPolicy::Decision;
    QTemporaryDir dir;
    const QString root = dir.path() + u"/canvas"_s;
    write(root + u"/main/page.html"_s, "x");
    write(dir.path() + u"/outside.html"_s, "x");
    const QUrl canvasPage(u"vantrel-canvas://main/"_s);
    const QUrl webPage(u"https://example.com/"_s);
    const struct
    {
        QString url;
        QUrl current;
        bool mainFrame;
        D expected;
    } cases[] = {
        { u"vantrel://agent?message=hi"_s, canvasPage, true, D::deepLink },
        { u"VANTREL://agent?message=hi"_s, canvasPage, true, D::deepLink },
        { u"vantrel://agent?message=hi"_s, canvasPage, false, D::cancel },
        { u"vantrel://agent?message=hi"_s, webPage, true, D::cancel },
        { u"vantrel://agent?message=hi"_s, QUrl(), true, D::cancel },
        { u"vantrel-canvas://main/x.html"_s, webPage, true, D::allow },
        { u"https://example.com/sub"_s, canvasPage, false, D::allow },
        { u"data:text/html,x"_s, canvasPage, true, D::allow },
        { u"about:blank"_s, canvasPage, true, D::allow },
        { u"mailto:someone@example.com"_s, canvasPage, true, D::openExternally },
        { u"ftp://example.com/"_s, canvasPage, true, D::cancel },
        { u"tel:123"_s, canvasPage, true, D::cancel },
        { QUrl::fromLocalFile(root + u"/main/page.html"_s).toString(), canvasPage, true, D::allow },
        { QUrl::fromLocalFile(dir.path() + u"/outside.html"_s).toString(), canvasPage, true, D::cancel },
        { u""_s, canvasPage, true, D::cancel },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CanvasNavigationPolicy::decide(QUrl(c.url), c.current, c.mainFrame, root), c.expected)
            << c.url.toStdString();
}

} // namespace CanvasSchemeTests
