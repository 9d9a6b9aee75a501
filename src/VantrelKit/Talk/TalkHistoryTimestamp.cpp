#include "TalkHistoryTimestamp.h"

namespace vantrel {

bool TalkHistoryTimestamp::isAfter(double timestamp, double sinceSeconds)
{
    if (timestamp > 1e10)
        return timestamp >= sinceSeconds * 1000 - 500;
    return timestamp >= sinceSeconds - 0.5;
}

} // namespace vantrel
