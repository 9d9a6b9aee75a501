#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QtGlobal>

#include <cstdlib>
#include <cxxabi.h>

namespace vantrel {

void sharedInstanceMissing(const std::type_info &type)
{
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    qFatal("%s::shared() was asked for before the app installed it", status == 0 && name ? name : type.name());
    std::free(name);
    std::abort();
}

} // namespace vantrel
