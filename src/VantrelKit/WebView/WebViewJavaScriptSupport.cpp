#include "WebViewJavaScriptSupport.h"

#include "VantrelProtocol/Json.h"

#include "ScriptCompletion.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QLocale>

#include <memory>

namespace vantrel::WebViewJavaScriptSupport {

QString jsValue(const std::optional<QString> &value)
{
    if (!value)
        return QStringLiteral("null");
    const auto json = protocol::Json::serialize(protocol::AnyCodable(protocol::AnyCodable::Array { *value }));
    if (!json || json->size() < 2)
        return QStringLiteral("null");
    // U+2028 and U+2029 end a string literal in older engines; escape them as JSON allows.
    QString literal = QString::fromUtf8(json->mid(1, json->size() - 2));
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

QString debugStatusScript(bool enabled, const std::optional<QString> &title, const std::optional<QString> &subtitle)
{
    const QString b = enabled ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("(() => {\n  try {\n    const api = globalThis.__vantrel;\n    if (!api) return;\n"
                          "    if (typeof api.setDebugStatusEnabled === 'function') {\n"
                          "      api.setDebugStatusEnabled(")
        + b + QStringLiteral(");\n    }\n    if (!") + b
        + QStringLiteral(") return;\n    if (typeof api.setStatus === 'function') {\n      api.setStatus(")
        + jsValue(title) + QStringLiteral(", ") + jsValue(subtitle)
        + QStringLiteral(");\n    }\n  } catch (_) {}\n})()");
}

QString wrapForEvaluation(const QString &script)
{
    // The script travels as a string literal, so nothing in it can break out of the wrapper.
    return QStringLiteral("(() => {\n  try {\n    const value = (0, eval)(") + jsValue(script)
        + QStringLiteral(
            ");\n    return value === undefined ? { ok: true, undefined: true }\n"
            "                               : { ok: true, undefined: false, value: value };\n"
            "  } catch (e) {\n"
            "    let text = 'script error';\n"
            "    try { text = (e && e.message !== undefined) ? String(e.message) : String(e); } catch (_) {}\n"
            "    return { ok: false, error: text };\n  }\n})()");
}

namespace {

QString describe(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Nullptr:
    case QMetaType::UnknownType:
        return QStringLiteral("null");
    default: {
        const QJsonDocument doc = QJsonDocument::fromVariant(value);
        if (!doc.isNull())
            return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
        return value.toString();
    }
    }
}

} // namespace

EvaluationOutcome readWrappedResult(const QVariant &result)
{
    if (result.typeId() != QMetaType::QVariantMap)
        return { std::nullopt, QStringLiteral("The page returned no result.") };
    const QVariantMap map = result.toMap();
    if (!map.value(QStringLiteral("ok")).toBool()) {
        const QString error = map.value(QStringLiteral("error")).toString();
        return { std::nullopt, error.isEmpty() ? QStringLiteral("script error") : error };
    }
    if (map.value(QStringLiteral("undefined")).toBool())
        return { QString(), {} };
    return { describe(map.value(QStringLiteral("value"))), {} };
}

QCoro::Task<QString> evaluateToString(JavaScriptEvaluator &page, QString javaScript)
{
    auto completion = std::make_shared<ScriptCompletion>();
    // Ends the wait when the page destroys the callback without calling it.
    struct DropGuard
    {
        explicit DropGuard(std::shared_ptr<ScriptCompletion> c)
            : completion(std::move(c))
        {
        }
        DropGuard(const DropGuard &) = delete;
        ~DropGuard() { completion->finish(std::nullopt); }
        std::shared_ptr<ScriptCompletion> completion;
    };
    auto guard = std::make_shared<DropGuard>(completion);
    page.evaluate(wrapForEvaluation(javaScript), [guard](const QVariant &value) { guard->completion->finish(value); });
    guard.reset();
    if (!completion->isFinished())
        co_await qCoro(completion.get(), &ScriptCompletion::finished);
    const EvaluationOutcome outcome = readWrappedResult(completion->value().value_or(QVariant()));
    if (!outcome.text)
        throw WebViewScriptError(outcome.error);
    co_return *outcome.text;
}

void applyDebugStatus(JavaScriptEvaluator &page, bool enabled, const std::optional<QString> &title,
    const std::optional<QString> &subtitle)
{
    page.evaluate(debugStatusScript(enabled, title, subtitle), [](const QVariant &) {});
}

} // namespace vantrel::WebViewJavaScriptSupport
