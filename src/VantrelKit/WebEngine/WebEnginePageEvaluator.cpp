#include "WebEnginePageEvaluator.h"

#include <QTimer>
#include <QWebEngineScript>

namespace vantrel {

void WebEnginePageEvaluator::evaluate(const QString &script, std::function<void(const QVariant &)> done)
{
    if (!m_page) {
        // Answered from the event loop, as the page would.
        QTimer::singleShot(0, &m_context, [done = std::move(done)] { done(QVariant()); });
        return;
    }
    m_page->runJavaScript(
        script, QWebEngineScript::MainWorld, [done = std::move(done)](const QVariant &value) { done(value); });
}

} // namespace vantrel
