#pragma once
// The live preview of an HTML artifact, in a web view locked down for agent-written pages:
// an off-the-record profile, no network (only data:, blob: and about: load), no file access,
// no navigation after the first load (a clicked http, https or mailto link opens outside),
// every permission denied, downloads cancelled and no new windows.
//
// Built into its own library (it links Qt WebEngine); a host installs it into the chat views'
// environment with install().

#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include <QElapsedTimer>
#include <QPalette>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <optional>

namespace vantrel {

// Lets through only what a page made from a string needs.
class ChatHtmlRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
    static bool allows(const QUrl &url);
    int blockedCount() const { return m_blocked.loadRelaxed(); }

private:
    QAtomicInt m_blocked;
};

class ChatHtmlPage : public QWebEnginePage
{
    Q_OBJECT
public:
    ChatHtmlPage(QWebEngineProfile *profile, ChatHtmlArtifact::UrlOpener opener, QObject *parent = nullptr);
    // Links the page asked to open outside.
    const QList<QUrl> &openedLinks() const { return m_opened; }
    // The user pressed a mouse button in the page: the next link navigation within a second is
    // theirs. Script-made navigations look like link clicks too, and open nothing without one.
    void noteUserClick() { m_lastClick.start(); }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    ChatHtmlArtifact::UrlOpener m_opener;
    bool m_loadedOnce = false;
    QList<QUrl> m_opened;
    QElapsedTimer m_lastClick;
};

class ChatHtmlWebPreview : public QWebEngineView
{
    Q_OBJECT
public:
    ChatHtmlWebPreview(const QString &html, ChatHtmlArtifact::UrlOpener opener, QWidget *parent = nullptr);
    ~ChatHtmlWebPreview() override;

    ChatHtmlPage *htmlPage() const { return m_page; }
    ChatHtmlRequestInterceptor *interceptor() const { return m_interceptor; }

    // Makes the chat views' standard environment build this preview.
    static void install();
    // The factory for ChatViewEnvironment::makeHtmlPreview.
    static ChatViewEnvironment::HtmlPreviewFactory factory();
    // What shows where the page draws no background of its own, after the app's appearance.
    static QColor pageBackground(const QPalette &palette);

protected:
    void changeEvent(QEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followAppearance();

    QWebEngineProfile *m_profile;
    ChatHtmlRequestInterceptor *m_interceptor;
    ChatHtmlPage *m_page = nullptr;
    std::optional<bool> m_dark;
};

} // namespace vantrel
