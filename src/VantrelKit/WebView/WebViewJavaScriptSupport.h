#pragma once
// Talking to canvas pages by JavaScript: evaluating a script to a text, writing a text as a
// JavaScript literal, and switching the page's debug status line.
//
// evaluateToString throws WebViewScriptError (coroutine errors in this module are thrown).
// The engine reports no script exceptions by itself, so scripts run inside a wrapper that
// catches them and hands them back as a value; see wrapForEvaluation.

#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelKit/Platform/JavaScriptEvaluator.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

namespace vantrel {

class WebViewScriptError : public VantrelError
{
public:
    explicit WebViewScriptError(QString message)
        : VantrelError(QStringLiteral("web view script error"))
        , m_message(std::move(message))
    {
    }
    QString message() const override { return m_message; }

private:
    QString m_message;
};

namespace WebViewJavaScriptSupport {

// Evaluates the script and gives its value as text: "" for undefined, strings unchanged,
// numbers in decimal, booleans as 1 or 0, other values as compact JSON. Throws
// WebViewScriptError when the script throws or no result comes back.
QCoro::Task<QString> evaluateToString(JavaScriptEvaluator &page, QString javaScript);

// "null" for nothing, else the JSON string literal of the text.
QString jsValue(const std::optional<QString> &value);

// Fires the debug-status script and ignores its outcome.
void applyDebugStatus(JavaScriptEvaluator &page, bool enabled, const std::optional<QString> &title,
    const std::optional<QString> &subtitle);

// The script texts, for tests and for other evaluators.
QString debugStatusScript(bool enabled, const std::optional<QString> &title, const std::optional<QString> &subtitle);
// Runs `script` as a global script through indirect eval and returns a plain object:
// {ok: true, undefined: bool, value} or {ok: false, error: text}.
QString wrapForEvaluation(const QString &script);
// Reads the wrapper's object back: the text result, or the error message.
struct EvaluationOutcome
{
    std::optional<QString> text;
    QString error;
};
EvaluationOutcome readWrappedResult(const QVariant &result);

} // namespace WebViewJavaScriptSupport
} // namespace vantrel
