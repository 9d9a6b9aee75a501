#pragma once

namespace vantrel::TalkHistoryTimestamp {

// Whether a history timestamp (seconds, or milliseconds when above 1e10) is at or after the
// moment in seconds, with half a second of slack.
bool isAfter(double timestamp, double sinceSeconds);

} // namespace vantrel::TalkHistoryTimestamp
