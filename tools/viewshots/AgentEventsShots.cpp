// The agent events window with job, tool, assistant and other events, nested data included.
#include "Vantrel/Usage/AgentEventStore.h"
#include "Vantrel/Usage/Widgets/AgentEventsWindow.h"
#include "VantrelProtocol/Json.h"
#include "ViewShots.h"

using namespace vantrel;

namespace {

ControlAgentEvent agentEvent(const char *run, qint64 seq, const char *stream, const char *data, double ts)
{
    ControlAgentEvent event;
    event.runId = QString::fromLatin1(run);
    event.seq = seq;
    event.stream = QString::fromLatin1(stream);
    event.ts = ts;
    event.data = protocol::Json::parse(QByteArray(data))->asObject();
    return event;
}

} // namespace

VANTREL_VIEW_SHOT("agent-events")
{
    AgentEventStore store;
    const double base = 1765700000123.0;
    store.append(agentEvent("run-7f3a", 1, "job", R"({"state":"started","sessionKey":"agent:main:main"})", base));
    store.append(agentEvent("run-7f3a", 2, "tool",
        R"({"phase":"start","name":"bash","args":{"command":"ls -la ~/notes","timeoutMs":30000}})", base + 412));
    store.append(
        agentEvent("run-7f3a", 3, "assistant", R"({"text":"Here are your notes.","delta":false})", base + 2051));
    store.append(agentEvent("run-7f3a", 4, "lifecycle", R"({"tags":["a","b"],"ok":true,"cost":null})", base + 2230));
    store.append(agentEvent("run-7f3a", 5, "job", R"({"state":"done"})", base + 2301));
    AgentEventsWindow window(&store);
    window.resize(640, 620);
    shot.save(&window, QStringLiteral("agent-events"));
}
