#pragma once
// A web page that evaluates JavaScript: the one operation canvas code needs of the web view.
// The Linux backend wraps QWebEnginePage (library VantrelKitWebEngine); tests use
// FakeJavaScriptEvaluator.

#include <QString>
#include <QVariant>

#include <functional>

namespace vantrel {

class JavaScriptEvaluator
{
public:
    virtual ~JavaScriptEvaluator() = default;
    // Evaluates the script in the page's main world; `done` is called once on the main thread
    // with the script's value converted to plain values (an invalid QVariant for undefined,
    // or when the page went away first).
    virtual void evaluate(const QString &script, std::function<void(const QVariant &)> done) = 0;
};

} // namespace vantrel
