#pragma once
// A canvas panel without a web engine, for the manager, controller and node command tests:
// this test binary does not link Qt WebEngine (the panel's own suite runs the real engine).
// It remembers what it was asked to load and answers scripts through a responder.

#include "Vantrel/Canvas/CanvasSurface.h"
#include "VantrelKit/WebView/WebViewJavaScriptSupport.h"

#include <QTimer>

#include <memory>

namespace vantrel::test {

struct CanvasTestPage
{
    QList<QUrl> loads;
    int reloads = 0;
    QStringList scripts;
    QRect frame;
    bool shown = false;
    CanvasSurface::Setup setup;
    // The value of a script (the unwrapped text is matched by the caller); an invalid QVariant
    // stands for undefined.
    std::function<QVariant(const QString &script)> responder;
    QImage picture = QImage(640, 480, QImage::Format_ARGB32);
};

class CanvasTestSurface : public CanvasSurface, private JavaScriptEvaluator
{
public:
    CanvasTestSurface(Setup setup, std::shared_ptr<CanvasTestPage> page)
        : m_page(std::move(page))
    {
        m_page->setup = std::move(setup);
        m_page->picture.fill(Qt::blue);
    }
    void load(const QUrl &url) override { m_page->loads.append(url); }
    QUrl currentUrl() const override { return m_page->loads.isEmpty() ? QUrl() : m_page->loads.last(); }
    void reload() override { ++m_page->reloads; }
    JavaScriptEvaluator &evaluator() override { return *this; }
    QCoro::Task<QImage> snapshot() override
    {
        auto copy = m_page->picture; // a copy: co_return moves from what it names
        co_return copy;
    }
    void present(const QRect &frame) override
    {
        m_page->frame = frame;
        m_page->shown = true;
    }
    void setFrame(const QRect &frame) override { m_page->frame = frame; }
    QRect frame() const override { return m_page->frame; }
    void hide() override { m_page->shown = false; }
    bool isShown() const override { return m_page->shown; }

private:
    void evaluate(const QString &script, std::function<void(const QVariant &)> done) override
    {
        m_page->scripts.append(script);
        QVariant value = m_page->responder ? m_page->responder(script) : QVariant();
        QVariantMap answer { { QStringLiteral("ok"), true }, { QStringLiteral("undefined"), !value.isValid() } };
        if (value.isValid())
            answer.insert(QStringLiteral("value"), value);
        // Answered later, as the engine does.
        QTimer::singleShot(0, &m_context, [done = std::move(done), answer] { done(answer); });
    }

    std::shared_ptr<CanvasTestPage> m_page;
    QObject m_context;
};

} // namespace vantrel::test
