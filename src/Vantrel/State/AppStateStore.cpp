#include "AppState.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel::AppStateStore {

AppState &shared()
{
    return SharedInstance<AppState>::get();
}

} // namespace vantrel::AppStateStore
