#pragma once
// The canvas panel over Qt WebEngine: a frameless, always-on-top tool window holding a web
// view, with hover chrome (a drag strip along the top, a close button, a resize grip), the
// "vantrel-canvas" scheme answered from the canvas root, the agent-to-UI bridge script at
// document creation and a QWebChannel shim that presents the page's message handler.
//
// Built into its own library (it links Qt WebEngine). The scheme must be registered before
// the application object exists: call registerScheme() first thing in main().

#include "Vantrel/Canvas/CanvasSurface.h"
#include "VantrelKit/WebEngine/WebEnginePageEvaluator.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWebEnginePage>
#include <QWebEngineUrlSchemeHandler>
#include <QWidget>

class QToolButton;
class QWebEngineProfile;
class QWebEngineView;

namespace vantrel {

// Answers "vantrel-canvas" requests from the canvas root (CanvasScheme::response).
class CanvasSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    explicit CanvasSchemeHandler(QString canvasRoot, QObject *parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QString m_root;
};

// Receives the page's posts for "vantrelCanvasA2UIAction" over the web channel.
class CanvasBridgeObject : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    std::function<void(const QString &)> onPost;
    Q_INVOKABLE void post(const QString &json);
};

class CanvasWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    CanvasWebPage(
        QWebEngineProfile *profile, QString canvasRoot, CanvasSurface::Hooks hooks, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QString m_root;
    CanvasSurface::Hooks m_hooks;
};

class CanvasChromeItem;

// The panel window.
class CanvasPanelWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CanvasPanelWindow(CanvasSurface::Hooks hooks, QWidget *parent = nullptr);

    void setContent(QWebEngineView *view);
    QWebEngineView *content() const { return m_view; }
    double chromeOpacity() const { return m_chromeOpacity; }
    // Shows or hides the chrome at once (screenshots) or with the fade.
    void setChromeShown(bool shown, bool animated = true);
    QToolButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class CanvasChromeItem;
    void layoutChrome();
    void applyChromeOpacity(double value);
    void beginResize(const QPoint &globalPos);
    void continueResize(const QPoint &globalPos);

    CanvasSurface::Hooks m_hooks;
    QWebEngineView *m_view = nullptr;
    CanvasChromeItem *m_strip = nullptr;
    CanvasChromeItem *m_grip = nullptr;
    QToolButton *m_close = nullptr;
    double m_chromeOpacity = 0;
    QVariantAnimation m_fade;
    QTimer m_frameSettled;
    QPoint m_resizeStart;
    QRect m_resizeStartFrame;
    QPoint m_moveOffset;
};

class CanvasWebSurface : public CanvasSurface
{
public:
    explicit CanvasWebSurface(Setup setup);
    ~CanvasWebSurface() override;

    void load(const QUrl &url) override;
    QUrl currentUrl() const override;
    void reload() override;
    JavaScriptEvaluator &evaluator() override { return *m_evaluator; }
    QCoro::Task<QImage> snapshot() override;
    void present(const QRect &frame) override;
    void setFrame(const QRect &frame) override;
    QRect frame() const override;
    void hide() override;
    bool isShown() const override;

    CanvasPanelWindow *window() const { return m_window.data(); }
    CanvasWebPage *page() const { return m_page; }

    // Registers "vantrel-canvas" with the engine; before the application object exists.
    static void registerScheme();
    static CanvasSurfaceFactory factory();

private:
    QPointer<CanvasPanelWindow> m_window;
    QWebEngineProfile *m_profile = nullptr;
    CanvasWebPage *m_page = nullptr;
    QWebEngineView *m_view = nullptr;
    std::unique_ptr<WebEnginePageEvaluator> m_evaluator;
};

} // namespace vantrel
