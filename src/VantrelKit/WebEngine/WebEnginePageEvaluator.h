#pragma once

#include "VantrelKit/Platform/JavaScriptEvaluator.h"

#include <QObject>
#include <QPointer>
#include <QWebEnginePage>

namespace vantrel {

// Evaluates scripts in a Qt WebEngine page's main world. The page is not owned; once it is
// gone, evaluations end without a value.
class WebEnginePageEvaluator : public JavaScriptEvaluator
{
public:
    explicit WebEnginePageEvaluator(QWebEnginePage *page)
        : m_page(page)
    {
    }

    void evaluate(const QString &script, std::function<void(const QVariant &)> done) override;

private:
    QPointer<QWebEnginePage> m_page;
    // Context for answers posted to the event loop: they are dropped with the evaluator.
    QObject m_context;
};

} // namespace vantrel
