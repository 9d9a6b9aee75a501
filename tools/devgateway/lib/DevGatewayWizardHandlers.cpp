#include "DevGatewayWizardHandlers.h"

#include "VantrelProtocol/Json.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

namespace vantrel::devgateway::wizard {

using protocol::AnyCodable;

namespace {

AnyCodable option(const AnyCodable &value, const QString &label, const QString &hint = {})
{
    AnyCodable::Object object { { QStringLiteral("value"), value }, { QStringLiteral("label"), label } };
    if (!hint.isEmpty())
        object[QStringLiteral("hint")] = hint;
    return AnyCodable(std::move(object));
}

AnyCodable::Object resultWithStep(int index)
{
    return AnyCodable::Object { { QStringLiteral("done"), false },
        { QStringLiteral("step"), wizardScript().at(std::size_t(index)) },
        { QStringLiteral("status"), QStringLiteral("running") } };
}

QString stringParam(const AnyCodable &params, const QString &key)
{
    const AnyCodable *value = params.find(key);
    return value && value->isString() ? value->asString() : QString();
}

// Merges "wizard" into the configuration file; a file that is not a JSON object stays as it is.
void writeConfigFile(const QString &path, const AnyCodable &wizard)
{
    QFile in(path);
    AnyCodable::Object root;
    if (in.open(QIODevice::ReadOnly)) {
        const auto parsed = protocol::Json::parse(in.read(4 * 1024 * 1024));
        if (!parsed || !parsed->isObject())
            return;
        root = parsed->asObject();
    }
    root[QStringLiteral("wizard")] = wizard;
    const auto text = protocol::Json::serialize(AnyCodable(root), protocol::Json::Format::Pretty);
    QSaveFile out(path);
    if (!text || !out.open(QIODevice::WriteOnly))
        return;
    out.write(*text);
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.commit();
}

void devGatewayWizardHandlersFinishRun(DevGatewayState &state, const QString &mode)
{
    const AnyCodable wizard(AnyCodable::Object {
        { QStringLiteral("lastRunAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) },
        { QStringLiteral("lastRunMode"), mode.isEmpty() ? QStringLiteral("local") : mode },
        { QStringLiteral("lastRunCommand"), QStringLiteral("onboard") } });
    state.config[QStringLiteral("wizard")] = wizard;
    if (!state.wizardConfigFile.isEmpty())
        writeConfigFile(state.wizardConfigFile, wizard);
}

} // namespace

const AnyCodable::Array &wizardScript()
{
    static const AnyCodable::Array script {
        AnyCodable(AnyCodable::Object { { QStringLiteral("id"), QStringLiteral("welcome") },
            { QStringLiteral("type"), QStringLiteral("note") },
            { QStringLiteral("title"), QStringLiteral("Set up your gateway") },
            { QStringLiteral("message"),
                QStringLiteral("A few questions, then the gateway is ready for your agent. You can change every "
                               "answer later in the settings.") } }),
        AnyCodable(AnyCodable::Object { { QStringLiteral("id"), QStringLiteral("provider") },
            { QStringLiteral("type"), QStringLiteral("select") },
            { QStringLiteral("title"), QStringLiteral("Model provider") },
            { QStringLiteral("message"), QStringLiteral("Which service runs your agent's model?") },
            { QStringLiteral("options"),
                AnyCodable::Array { option(QStringLiteral("anthropic"), QStringLiteral("Anthropic"),
                                        QStringLiteral("Claude models, with an API key")),
                    option(QStringLiteral("openai"), QStringLiteral("OpenAI"), QStringLiteral("GPT models")),
                    option(AnyCodable(), QStringLiteral("Decide later"),
                        QStringLiteral("The agent stays idle until a provider is set")) } },
            { QStringLiteral("initialValue"), QStringLiteral("anthropic") } }),
        AnyCodable(AnyCodable::Object { { QStringLiteral("id"), QStringLiteral("apiKey") },
            { QStringLiteral("type"), QStringLiteral("text") }, { QStringLiteral("title"), QStringLiteral("API key") },
            { QStringLiteral("message"), QStringLiteral("Stored on this machine in the gateway's configuration.") },
            { QStringLiteral("placeholder"), QStringLiteral("sk-…") }, { QStringLiteral("sensitive"), true } }),
        AnyCodable(AnyCodable::Object { { QStringLiteral("id"), QStringLiteral("agentName") },
            { QStringLiteral("type"), QStringLiteral("text") },
            { QStringLiteral("title"), QStringLiteral("Agent name") },
            { QStringLiteral("placeholder"), QStringLiteral("What should your agent be called?") },
            { QStringLiteral("initialValue"), QStringLiteral("Vantrel") } }),
        AnyCodable(AnyCodable::Object { { QStringLiteral("id"), QStringLiteral("channels") },
            { QStringLiteral("type"), QStringLiteral("multiselect") },
            { QStringLiteral("title"), QStringLiteral("Channels") },
            { QStringLiteral("message"), QStringLiteral("Where may the agent reach you?") },
            { QStringLiteral("options"),
                AnyCodable::Array { option(QStringLiteral("whatsapp"), QStringLiteral("WhatsApp"),
                                        QStringLiteral("Link with a QR code later")),
                    option(QStringLiteral("telegram"), QStringLiteral("Telegram"), QStringLiteral("Needs a bot token")),
                    option(QStringLiteral("discord"), QStringLiteral("Discord")) } },
            { QStringLiteral("initialValue"), AnyCodable::Array { QStringLiteral("telegram") } } }),
        AnyCodable(AnyCodable::Object { { QStringLiteral("id"), QStringLiteral("daemon") },
            { QStringLiteral("type"), QStringLiteral("confirm") },
            { QStringLiteral("title"), QStringLiteral("Start the gateway at login?") },
            { QStringLiteral("message"), QStringLiteral("Keeps your agent reachable while you are logged in.") },
            { QStringLiteral("initialValue"), true } }),
        AnyCodable(AnyCodable::Object { { QStringLiteral("id"), QStringLiteral("healthCheck") },
            { QStringLiteral("type"), QStringLiteral("action") },
            { QStringLiteral("title"), QStringLiteral("Check the gateway") },
            { QStringLiteral("message"), QStringLiteral("Runs a quick health check of the gateway and its channels.") },
            { QStringLiteral("executor"), QStringLiteral("gateway") } }),
        AnyCodable(AnyCodable::Object { { QStringLiteral("id"), QStringLiteral("apply") },
            { QStringLiteral("type"), QStringLiteral("progress") },
            { QStringLiteral("title"), QStringLiteral("Applying settings") },
            { QStringLiteral("message"), QStringLiteral("Writing the configuration…") } }),
    };
    return script;
}

DevGatewayReply wizardStart(DevGatewayState &state, const AnyCodable &params)
{
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (const auto done = state.config.find(QStringLiteral("wizard"));
        done != state.config.end() && done->second.isObject() && !done->second.asObject().empty())
        return AnyCodable(AnyCodable::Object { { QStringLiteral("sessionId"), sessionId },
            { QStringLiteral("done"), true }, { QStringLiteral("status"), QStringLiteral("done") } });
    state.wizardRuns[sessionId] = DevGatewayWizardRun { 0, stringParam(params, QStringLiteral("mode")) };
    AnyCodable::Object result = resultWithStep(0);
    result[QStringLiteral("sessionId")] = sessionId;
    return AnyCodable(std::move(result));
}

DevGatewayReply wizardNext(DevGatewayState &state, const AnyCodable &params)
{
    const QString sessionId = stringParam(params, QStringLiteral("sessionId"));
    auto run = state.wizardRuns.find(sessionId);
    if (state.wizardLoseSessions > 0 && run != state.wizardRuns.end()) {
        --state.wizardLoseSessions;
        state.wizardRuns.erase(run);
        run = state.wizardRuns.end();
    }
    if (run == state.wizardRuns.end())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("wizard not found"));
    const AnyCodable *answer = params.find(QStringLiteral("answer"));
    const QString stepId = answer ? stringParam(*answer, QStringLiteral("stepId")) : QString();
    const AnyCodable &expected = wizardScript().at(std::size_t(run->second.stepIndex));
    if (stepId != expected.find(QStringLiteral("id"))->asString())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("wizard: answer for another step"));
    AnyCodable::Object recorded { { QStringLiteral("sessionId"), sessionId }, { QStringLiteral("stepId"), stepId } };
    if (const AnyCodable *value = answer->find(QStringLiteral("value")))
        recorded[QStringLiteral("value")] = *value;
    state.wizardAnswers.push_back(AnyCodable(std::move(recorded)));

    if (state.wizardEndNextRun) {
        const QString status = *std::exchange(state.wizardEndNextRun, std::nullopt);
        state.wizardRuns.erase(run);
        return AnyCodable(
            AnyCodable::Object { { QStringLiteral("done"), true }, { QStringLiteral("status"), status } });
    }
    const int next = run->second.stepIndex + 1;
    if (next < int(wizardScript().size())) {
        run->second.stepIndex = next;
        return AnyCodable(resultWithStep(next));
    }
    devGatewayWizardHandlersFinishRun(state, run->second.mode);
    state.wizardRuns.erase(run);
    AnyCodable::Object result { { QStringLiteral("done"), true } };
    if (state.wizardFinalStatus)
        result[QStringLiteral("status")] = *state.wizardFinalStatus;
    return AnyCodable(std::move(result));
}

DevGatewayReply wizardCancel(DevGatewayState &state, const AnyCodable &params)
{
    const QString sessionId = stringParam(params, QStringLiteral("sessionId"));
    const auto run = state.wizardRuns.find(sessionId);
    if (run == state.wizardRuns.end())
        return devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("wizard not found"));
    state.wizardRuns.erase(run);
    state.wizardCancelled.append(sessionId);
    return AnyCodable(AnyCodable::Object { { QStringLiteral("status"), QStringLiteral("cancelled") } });
}

} // namespace vantrel::devgateway::wizard
