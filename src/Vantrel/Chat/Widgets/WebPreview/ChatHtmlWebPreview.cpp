#include "Vantrel/Chat/Widgets/WebPreview/ChatHtmlWebPreview.h"

#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/WebViewAccessible.h"

#include <QChildEvent>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace vantrel {

namespace {

// Tells the page its colour scheme: dark in the dark appearance, so that text and controls it
// does not colour itself are light on the dark background. The rule goes in before anything of
// the page's own, which therefore wins wherever it sets a scheme or colours. It runs in a world
// of its own: the page's scripts see the rule, not the code that keeps it.
QString colourSchemeSource(bool dark)
{
    return QStringLiteral(R"JS((function (rule) {
    function apply() {
        var style = window.vantrelSchemeStyle;
        if (!style) {
            style = window.vantrelSchemeStyle = document.createElement('style');
            document.documentElement.insertBefore(style, document.documentElement.firstChild);
        }
        style.textContent = rule;
    }
    if (document.documentElement) { apply(); return; }
    new MutationObserver(function (changes, observer) {
        if (!document.documentElement) return;
        observer.disconnect();
        apply();
    }).observe(document, { childList: true });
})('%1');)JS")
        .arg(dark ? QStringLiteral(":root { color-scheme: dark; }") : QString());
}

const QString colourSchemeScriptName = QStringLiteral("vantrel-colour-scheme");

} // namespace

QColor ChatHtmlWebPreview::pageBackground(const QPalette &palette)
{
    // Opaque: under software rendering (Xvfb, no GPU) a transparent page is never drawn at all.
    return ReadableColors::isDark(palette) ? ChatTheme::white(0.11) : QColor(Qt::white);
}

bool ChatHtmlRequestInterceptor::allows(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"data" || scheme == u"blob" || scheme == u"about";
}

void ChatHtmlRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (allows(info.requestUrl()))
        return;
    m_blocked.fetchAndAddRelaxed(1);
    info.block(true);
}

ChatHtmlPage::ChatHtmlPage(QWebEngineProfile *profile, ChatHtmlArtifact::UrlOpener opener, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_opener(std::move(opener))
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
        [this](const QUrl &origin, QWebEnginePage::Feature feature) {
            setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
        });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
        [](QWebEngineFullScreenRequest request) { request.reject(); });
}

bool ChatHtmlPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!m_loadedOnce && isMainFrame && type == NavigationTypeTyped && url.scheme() == u"data") {
        m_loadedOnce = true;
        return true;
    }
    if (!isMainFrame && ChatHtmlRequestInterceptor::allows(url))
        return true; // frames made from the page itself
    const QString scheme = url.scheme().toLower();
    const bool userClicked = m_lastClick.isValid() && m_lastClick.elapsed() < 1000;
    if (type == NavigationTypeLinkClicked && userClicked
        && (scheme == u"http" || scheme == u"https" || scheme == u"mailto")) {
        m_lastClick.invalidate(); // one link per click
        m_opened.append(url);
        if (m_opener)
            m_opener(url);
    }
    return false;
}

QWebEnginePage *ChatHtmlPage::createWindow(WebWindowType)
{
    return nullptr;
}

ChatHtmlWebPreview::ChatHtmlWebPreview(const QString &html, ChatHtmlArtifact::UrlOpener opener, QWidget *parent)
    : QWebEngineView(parent)
    , m_profile(new QWebEngineProfile(this)) // no storage name: off the record
    , m_interceptor(new ChatHtmlRequestInterceptor(m_profile))
{
    // A card scrolled away, or in a conversation not shown, is not read.
    keepHiddenPagesUnread(this);
    m_profile->setUrlRequestInterceptor(m_interceptor);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this,
        [](QWebEngineDownloadRequest *download) { download->cancel(); });
    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    m_page = new ChatHtmlPage(m_profile, std::move(opener), this);
    followAppearance();
    setPage(m_page);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    // No base URL: relative references resolve to nothing.
    m_page->setHtml(html, QUrl());
}

void ChatHtmlWebPreview::followAppearance()
{
    // Pages written without colours of their own read as they would in a browser of the app's
    // appearance: dark on light, or light on dark.
    m_page->setBackgroundColor(pageBackground(palette()));
    const bool dark = ReadableColors::isDark(palette());
    if (m_dark == dark)
        return;
    m_dark = dark;
    const QString source = colourSchemeSource(dark);
    for (const QWebEngineScript &old : m_page->scripts().find(colourSchemeScriptName))
        m_page->scripts().remove(old);
    QWebEngineScript script;
    script.setName(colourSchemeScriptName);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);
    // A page already shown changes too.
    m_page->runJavaScript(source, QWebEngineScript::ApplicationWorld);
}

void ChatHtmlWebPreview::changeEvent(QEvent *event)
{
    QWebEngineView::changeEvent(event);
    // A card made before it joins the chat takes the chat's palette then.
    if (event->type() == QEvent::PaletteChange && m_page)
        followAppearance();
}

void ChatHtmlWebPreview::childEvent(QChildEvent *event)
{
    QWebEngineView::childEvent(event);
    // The engine draws into a child widget, which gets the mouse.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

bool ChatHtmlWebPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        m_page->noteUserClick();
    return QWebEngineView::eventFilter(watched, event);
}

ChatHtmlWebPreview::~ChatHtmlWebPreview()
{
    // The page must go before its profile.
    setPage(nullptr);
    delete m_page;
}

ChatViewEnvironment::HtmlPreviewFactory ChatHtmlWebPreview::factory()
{
    return [](const QString &html, const ChatHtmlArtifact::UrlOpener &opener, QWidget *parent) -> QWidget * {
        return new ChatHtmlWebPreview(html, opener, parent);
    };
}

void ChatHtmlWebPreview::install()
{
    ChatViewEnvironment::setDefaultHtmlPreview(factory());
}

} // namespace vantrel
