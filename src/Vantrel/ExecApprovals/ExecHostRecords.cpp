#include "Vantrel/ExecApprovals/ExecHostRecords.h"

#include "Vantrel/ExecApprovals/HostEnvSanitizer.h"

#include "VantrelProtocol/Json.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantrel {

namespace {

using protocol::AnyCodable;

struct DecodeFailure
{
    QString message;
};

// A member that is present and not null.
const AnyCodable *member(const AnyCodable &o, const char *key)
{
    const AnyCodable *value = o.find(QLatin1StringView(key));
    return value && !value->isNull() ? value : nullptr;
}

// Members read by the record coding's own rules (integers exact, whole numbers only).
template<typename T> std::optional<T> optionalMember(const AnyCodable &o, const char *key, const char *kind)
{
    const AnyCodable *value = member(o, key);
    if (!value)
        return std::nullopt;
    std::optional<T> decoded = protocol::decode<T>(*value);
    if (!decoded)
        throw DecodeFailure { QStringLiteral("\"%1\" must be %2").arg(QLatin1String(key), QLatin1String(kind)) };
    return decoded;
}

template<typename T> T requiredMember(const AnyCodable &o, const char *key, const char *kind)
{
    std::optional<T> value = optionalMember<T>(o, key, kind);
    if (!value)
        throw DecodeFailure { QStringLiteral("\"%1\" must be %2").arg(QLatin1String(key), QLatin1String(kind)) };
    return std::move(*value);
}

QString requiredString(const AnyCodable &o, const char *key)
{
    return requiredMember<QString>(o, key, "a string");
}

std::optional<QString> recordString(const AnyCodable &o, const char *key)
{
    return optionalMember<QString>(o, key, "a string");
}

qint64 requiredInteger(const AnyCodable &o, const char *key)
{
    return requiredMember<qint64>(o, key, "an integer");
}

std::optional<qint64> optionalInteger(const AnyCodable &o, const char *key)
{
    return optionalMember<qint64>(o, key, "an integer");
}

bool requiredBool(const AnyCodable &o, const char *key)
{
    return requiredMember<bool>(o, key, "a boolean");
}

std::optional<bool> recordBool(const AnyCodable &o, const char *key)
{
    return optionalMember<bool>(o, key, "a boolean");
}

const AnyCodable &requiredObject(const AnyCodable &o, const char *key)
{
    const AnyCodable *value = member(o, key);
    if (!value || !value->isObject())
        throw DecodeFailure { QStringLiteral("\"%1\" must be an object").arg(QLatin1String(key)) };
    return *value;
}

void requireObject(const AnyCodable &o)
{
    if (!o.isObject())
        throw DecodeFailure { QStringLiteral("not an object") };
}

void put(QJsonObject &o, const QString &key, const std::optional<QString> &value)
{
    if (value)
        o.insert(key, *value);
}

template<typename F> auto guarded(F &&decode, QString *error) -> std::optional<decltype(decode())>
{
    try {
        return decode();
    } catch (const DecodeFailure &failure) {
        if (error)
            *error = failure.message;
        return std::nullopt;
    }
}

ExecApprovalPromptRequest decodePrompt(const AnyCodable &o)
{
    requireObject(o);
    ExecApprovalPromptRequest r;
    r.command = requiredString(o, "command");
    r.cwd = recordString(o, "cwd");
    r.host = recordString(o, "host");
    r.security = recordString(o, "security");
    r.ask = recordString(o, "ask");
    r.agentId = recordString(o, "agentId");
    r.resolvedPath = recordString(o, "resolvedPath");
    r.sessionKey = recordString(o, "sessionKey");
    if (const auto env = optionalMember<std::map<QString, QString>>(o, "env", "an object of strings"))
        r.env = ExecEnvironment(*env);
    // Two variables a person would take for one: which value the dialog shows and which one the
    // run sets must not depend on their order.
    if (const std::optional<QString> key = HostEnvSanitizer::collidingOverrideKey(r.env))
        throw DecodeFailure { QStringLiteral("\"env\" sets \"%1\" twice (keys equal once trimmed)").arg(*key) };
    return r;
}

void putEnvironment(QJsonObject &o, const std::optional<ExecEnvironment> &env)
{
    if (!env)
        return;
    QJsonObject map;
    for (auto it = env->cbegin(); it != env->cend(); ++it)
        map.insert(it.key(), it.value());
    o.insert(QStringLiteral("env"), map);
}

} // namespace

QJsonObject ExecApprovalPromptRequest::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("command"), command);
    put(o, QStringLiteral("cwd"), cwd);
    put(o, QStringLiteral("host"), host);
    put(o, QStringLiteral("security"), security);
    put(o, QStringLiteral("ask"), ask);
    put(o, QStringLiteral("agentId"), agentId);
    put(o, QStringLiteral("resolvedPath"), resolvedPath);
    put(o, QStringLiteral("sessionKey"), sessionKey);
    putEnvironment(o, env);
    return o;
}

std::optional<ExecApprovalPromptRequest> ExecApprovalPromptRequest::fromJson(
    const protocol::AnyCodable &object, QString *error)
{
    return guarded([&] { return decodePrompt(object); }, error);
}

std::optional<ExecApprovalSocketRequest> ExecApprovalSocketRequest::fromJson(
    const protocol::AnyCodable &o, QString *error)
{
    return guarded(
        [&] {
            requireObject(o);
            ExecApprovalSocketRequest r;
            r.type = requiredString(o, "type");
            r.token = requiredString(o, "token");
            r.id = requiredString(o, "id");
            const AnyCodable &prompt = requiredObject(o, "request");
            try {
                r.request = decodePrompt(prompt);
            } catch (DecodeFailure &failure) {
                // The field named from the message: "request.cwd", not "cwd".
                if (failure.message.startsWith(QLatin1Char('"')))
                    failure.message.insert(1, QStringLiteral("request."));
                throw;
            }
            return r;
        },
        error);
}

QJsonObject ExecApprovalSocketRequest::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), type);
    o.insert(QStringLiteral("token"), token);
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("request"), request.toJson());
    return o;
}

QJsonObject ExecApprovalSocketDecision::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), QStringLiteral("decision"));
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("decision"), ExecPolicyCodec::raw(decision));
    put(o, QStringLiteral("reason"), reason);
    return o;
}

std::optional<ExecApprovalSocketDecision> ExecApprovalSocketDecision::fromJson(const protocol::AnyCodable &o)
{
    const AnyCodable *decisionValue = o.find(QLatin1StringView("decision"));
    const AnyCodable *idValue = o.find(QLatin1StringView("id"));
    const std::optional<ExecApprovalDecision> decision = decisionValue && decisionValue->isString()
        ? ExecPolicyCodec::decision(decisionValue->asString())
        : std::nullopt;
    if (!decision || !idValue || !idValue->isString())
        return std::nullopt;
    return ExecApprovalSocketDecision { idValue->asString(), *decision, std::nullopt };
}

std::optional<ExecHostSocketRequest> ExecHostSocketRequest::fromJson(const protocol::AnyCodable &o, QString *error)
{
    return guarded(
        [&] {
            requireObject(o);
            ExecHostSocketRequest r;
            r.type = requiredString(o, "type");
            r.id = requiredString(o, "id");
            r.nonce = requiredString(o, "nonce");
            r.ts = requiredInteger(o, "ts");
            r.hmac = requiredString(o, "hmac");
            r.requestJson = requiredString(o, "requestJson");
            return r;
        },
        error);
}

QJsonObject ExecHostSocketRequest::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), type);
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("nonce"), nonce);
    o.insert(QStringLiteral("ts"), ts);
    o.insert(QStringLiteral("hmac"), hmac);
    o.insert(QStringLiteral("requestJson"), requestJson);
    return o;
}

std::optional<ExecHostRequest> ExecHostRequest::fromJson(const protocol::AnyCodable &o, QString *error)
{
    return guarded(
        [&] {
            requireObject(o);
            ExecHostRequest r;
            r.command = requiredMember<QStringList>(o, "command", "an array of strings");
            r.rawCommand = recordString(o, "rawCommand");
            r.cwd = recordString(o, "cwd");
            if (const auto env = optionalMember<std::map<QString, QString>>(o, "env", "an object of strings"))
                r.env = ExecEnvironment(*env);
            r.timeoutMs = optionalInteger(o, "timeoutMs");
            r.needsScreenRecording = recordBool(o, "needsScreenRecording");
            r.agentId = recordString(o, "agentId");
            r.sessionKey = recordString(o, "sessionKey");
            if (const std::optional<QString> raw = recordString(o, "approvalDecision")) {
                r.approvalDecision = ExecPolicyCodec::decision(*raw);
                if (!r.approvalDecision)
                    throw DecodeFailure { QStringLiteral(
                        "\"approvalDecision\" must be \"allow-once\", \"allow-always\" or \"deny\"") };
            }
            return r;
        },
        error);
}

std::optional<ExecHostRequest> ExecHostRequest::fromJson(const QByteArray &bytes, QString *error)
{
    protocol::JsonError parseError;
    const std::optional<AnyCodable> value = protocol::Json::parse(bytes, &parseError);
    if (!value) {
        if (error)
            *error = parseError.message;
        return std::nullopt;
    }
    return fromJson(*value, error);
}

QJsonObject ExecHostRequest::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("command"), QJsonArray::fromStringList(command));
    put(o, QStringLiteral("rawCommand"), rawCommand);
    put(o, QStringLiteral("cwd"), cwd);
    putEnvironment(o, env);
    if (timeoutMs)
        o.insert(QStringLiteral("timeoutMs"), *timeoutMs);
    if (needsScreenRecording)
        o.insert(QStringLiteral("needsScreenRecording"), *needsScreenRecording);
    put(o, QStringLiteral("agentId"), agentId);
    put(o, QStringLiteral("sessionKey"), sessionKey);
    if (approvalDecision)
        o.insert(QStringLiteral("approvalDecision"), ExecPolicyCodec::raw(*approvalDecision));
    return o;
}

QJsonObject ExecHostRunResult::toJson() const
{
    QJsonObject o;
    if (exitCode)
        o.insert(QStringLiteral("exitCode"), *exitCode);
    o.insert(QStringLiteral("timedOut"), timedOut);
    o.insert(QStringLiteral("success"), success);
    o.insert(QStringLiteral("stdout"), stdoutText);
    o.insert(QStringLiteral("stderr"), stderrText);
    put(o, QStringLiteral("error"), error);
    return o;
}

std::optional<ExecHostRunResult> ExecHostRunResult::fromJson(const protocol::AnyCodable &o)
{
    return guarded(
        [&] {
            requireObject(o);
            ExecHostRunResult r;
            r.exitCode = optionalInteger(o, "exitCode");
            r.timedOut = requiredBool(o, "timedOut");
            r.success = requiredBool(o, "success");
            r.stdoutText = requiredString(o, "stdout");
            r.stderrText = requiredString(o, "stderr");
            r.error = recordString(o, "error");
            return r;
        },
        nullptr);
}

QJsonObject ExecHostError::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("code"), code);
    o.insert(QStringLiteral("message"), message);
    put(o, QStringLiteral("reason"), reason);
    return o;
}

std::optional<ExecHostError> ExecHostError::fromJson(const protocol::AnyCodable &o)
{
    return guarded(
        [&] {
            requireObject(o);
            return ExecHostError { requiredString(o, "code"), requiredString(o, "message"), recordString(o, "reason") };
        },
        nullptr);
}

QJsonObject ExecHostResponse::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), type);
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("ok"), ok);
    if (payload)
        o.insert(QStringLiteral("payload"), payload->toJson());
    if (error)
        o.insert(QStringLiteral("error"), error->toJson());
    return o;
}

std::optional<ExecHostResponse> ExecHostResponse::fromJson(const protocol::AnyCodable &o)
{
    return guarded(
        [&] {
            requireObject(o);
            ExecHostResponse r;
            r.type = requiredString(o, "type");
            r.id = requiredString(o, "id");
            r.ok = requiredBool(o, "ok");
            if (member(o, "payload")) {
                r.payload = ExecHostRunResult::fromJson(requiredObject(o, "payload"));
                if (!r.payload)
                    throw DecodeFailure { QStringLiteral("bad payload") };
            }
            if (member(o, "error")) {
                r.error = ExecHostError::fromJson(requiredObject(o, "error"));
                if (!r.error)
                    throw DecodeFailure { QStringLiteral("bad error") };
            }
            return r;
        },
        nullptr);
}

ExecHostResponse ExecHostResponse::failure(ExecHostError error)
{
    ExecHostResponse response;
    response.ok = false;
    response.error = std::move(error);
    return response;
}

namespace ExecJsonLine {

QByteArray encode(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace ExecJsonLine

} // namespace vantrel
