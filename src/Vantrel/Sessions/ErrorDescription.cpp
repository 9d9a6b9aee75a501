#include "Vantrel/Sessions/ErrorDescription.h"

#include "Vantrel/Sessions/SessionLoading.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

namespace vantrel {

QString describeError(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const SessionLoadError &e) {
        return e.message();
    } catch (const GatewayError &e) {
        return e.message();
    } catch (const CancelledError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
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
