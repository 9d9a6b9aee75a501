#include "VantrelKit/Errors/VantrelError.h"

#include "VantrelKit/Async/CancellationToken.h"

namespace vantrel {

QString describeError(const std::exception_ptr &error, const QString &fallback)
{
    if (!error)
        return fallback;
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const VantrelError &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    return text.isEmpty() ? fallback : text;
}

bool isCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace vantrel
