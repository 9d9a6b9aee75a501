#include "Vantrel/ExecApprovals/ExecHostRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>

namespace vantrel {

namespace {

struct DecodeFailure
{
    QString message;
};

bool isSet(const QJsonObject &o, const QString &key)
{
    return o.contains(key) && !o.value(key).isNull();
}

QString requiredString(const QJsonObject &o, const QString &key)
{
    if (!isSet(o, key) || !o.value(key).isString())
        throw DecodeFailure { QStringLiteral("\"%1\" must be a string").arg(key) };
    return o.value(key).toString();
}

std::optional<QString> recordString(const QJsonObject &o, const QString &key)
{
    if (!isSet(o, key))
        return std::nullopt;
    if (!o.value(key).isString())
        throw DecodeFailure { QStringLiteral("\"%1\" must be a string").arg(key) };
    return o.value(key).toString();
}

std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // The parser keeps a number written without fraction or exponent that fits 64 bits as an
    // integer: read it exactly, since a double rounds 2^63 - 1 up and out of range.
    const QVariant exact = value.toVariant();
    if (exact.typeId() == QMetaType::LongLong)
        return exact.toLongLong();
    const double number = value.toDouble();
    // Whole numbers inside the signed 64-bit range (a far-off time stamp is a value, not a fault).
    if (!std::isfinite(number) || std::floor(number) != number || number < -9223372036854775808.0
        || number >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(number);
}

qint64 requiredInteger(const QJsonObject &o, const QString &key)
{
    const std::optional<qint64> value = isSet(o, key) ? integerValue(o.value(key)) : std::nullopt;
    if (!value)
        throw DecodeFailure { QStringLiteral("\"%1\" must be an integer").arg(key) };
    return *value;
}

std::optional<qint64> optionalInteger(const QJsonObject &o, const QString &key)
{
    if (!isSet(o, key))
        return std::nullopt;
    const std::optional<qint64> value = integerValue(o.value(key));
    if (!value)
        throw DecodeFailure { QStringLiteral("\"%1\" must be an integer").arg(key) };
    return value;
}

bool requiredBool(const QJsonObject &o, const QString &key)
{
    if (!isSet(o, key) || !o.value(key).isBool())
        throw DecodeFailure { QStringLiteral("\"%1\" must be a boolean").arg(key) };
    return o.value(key).toBool();
}

std::optional<bool> recordBool(const QJsonObject &o, const QString &key)
{
    if (!isSet(o, key))
        return std::nullopt;
    if (!o.value(key).isBool())
        throw DecodeFailure { QStringLiteral("\"%1\" must be a boolean").arg(key) };
    return o.value(key).toBool();
}

QJsonObject requiredObject(const QJsonObject &o, const QString &key)
{
    if (!isSet(o, key) || !o.value(key).isObject())
        throw DecodeFailure { QStringLiteral("\"%1\" must be an object").arg(key) };
    return o.value(key).toObject();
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

ExecApprovalPromptRequest decodePrompt(const QJsonObject &o)
{
    ExecApprovalPromptRequest r;
    r.command = requiredString(o, QStringLiteral("command"));
    r.cwd = recordString(o, QStringLiteral("cwd"));
    r.host = recordString(o, QStringLiteral("host"));
    r.security = recordString(o, QStringLiteral("security"));
    r.ask = recordString(o, QStringLiteral("ask"));
    r.agentId = recordString(o, QStringLiteral("agentId"));
    r.resolvedPath = recordString(o, QStringLiteral("resolvedPath"));
    r.sessionKey = recordString(o, QStringLiteral("sessionKey"));
    return r;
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
    return o;
}

std::optional<ExecApprovalPromptRequest> ExecApprovalPromptRequest::fromJson(const QJsonObject &object, QString *error)
{
    return guarded([&] { return decodePrompt(object); }, error);
}

std::optional<ExecApprovalPromptRequest> ExecApprovalPromptRequest::fromJsonTolerant(const QJsonObject &o)
{
    auto text = [&](const QString &key) -> std::optional<QString> {
        const QJsonValue value = o.value(key);
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    const std::optional<QString> command = text(QStringLiteral("command"));
    if (!command)
        return std::nullopt;
    ExecApprovalPromptRequest r;
    r.command = *command;
    r.cwd = text(QStringLiteral("cwd"));
    r.host = text(QStringLiteral("host"));
    r.security = text(QStringLiteral("security"));
    r.ask = text(QStringLiteral("ask"));
    r.agentId = text(QStringLiteral("agentId"));
    r.resolvedPath = text(QStringLiteral("resolvedPath"));
    r.sessionKey = text(QStringLiteral("sessionKey"));
    return r;
}

std::optional<ExecApprovalSocketRequest> ExecApprovalSocketRequest::fromJson(const QJsonObject &o, QString *error)
{
    return guarded(
        [&] {
            ExecApprovalSocketRequest r;
            r.type = requiredString(o, QStringLiteral("type"));
            r.token = requiredString(o, QStringLiteral("token"));
            r.id = requiredString(o, QStringLiteral("id"));
            r.request = decodePrompt(requiredObject(o, QStringLiteral("request")));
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
    return o;
}

std::optional<ExecApprovalSocketDecision> ExecApprovalSocketDecision::fromJson(const QJsonObject &o)
{
    const std::optional<ExecApprovalDecision> decision
        = ExecPolicyCodec::decision(o.value(QStringLiteral("decision")).toString());
    if (!decision || !o.value(QStringLiteral("id")).isString())
        return std::nullopt;
    return ExecApprovalSocketDecision { o.value(QStringLiteral("id")).toString(), *decision };
}

std::optional<ExecHostSocketRequest> ExecHostSocketRequest::fromJson(const QJsonObject &o, QString *error)
{
    return guarded(
        [&] {
            ExecHostSocketRequest r;
            r.type = requiredString(o, QStringLiteral("type"));
            r.id = requiredString(o, QStringLiteral("id"));
            r.nonce = requiredString(o, QStringLiteral("nonce"));
            r.ts = requiredInteger(o, QStringLiteral("ts"));
            r.hmac = requiredString(o, QStringLiteral("hmac"));
            r.requestJson = requiredString(o, QStringLiteral("requestJson"));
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

std::optional<ExecHostRequest> ExecHostRequest::fromJson(const QJsonObject &o, QString *error)
{
    return guarded(
        [&] {
            ExecHostRequest r;
            if (!isSet(o, QStringLiteral("command")) || !o.value(QStringLiteral("command")).isArray())
                throw DecodeFailure { QStringLiteral("\"command\" must be an array of strings") };
            for (const QJsonValue &item : o.value(QStringLiteral("command")).toArray()) {
                if (!item.isString())
                    throw DecodeFailure { QStringLiteral("\"command\" must be an array of strings") };
                r.command.append(item.toString());
            }
            r.rawCommand = recordString(o, QStringLiteral("rawCommand"));
            r.cwd = recordString(o, QStringLiteral("cwd"));
            if (isSet(o, QStringLiteral("env"))) {
                if (!o.value(QStringLiteral("env")).isObject())
                    throw DecodeFailure { QStringLiteral("\"env\" must be an object of strings") };
                const QJsonObject env = o.value(QStringLiteral("env")).toObject();
                ExecEnvironment map;
                for (auto it = env.begin(); it != env.end(); ++it) {
                    if (!it.value().isString())
                        throw DecodeFailure { QStringLiteral("\"env\" must be an object of strings") };
                    map.insert(it.key(), it.value().toString());
                }
                r.env = map;
            }
            r.timeoutMs = optionalInteger(o, QStringLiteral("timeoutMs"));
            r.needsScreenRecording = recordBool(o, QStringLiteral("needsScreenRecording"));
            r.agentId = recordString(o, QStringLiteral("agentId"));
            r.sessionKey = recordString(o, QStringLiteral("sessionKey"));
            if (const std::optional<QString> raw = recordString(o, QStringLiteral("approvalDecision"))) {
                r.approvalDecision = ExecPolicyCodec::decision(*raw);
                if (!r.approvalDecision)
                    throw DecodeFailure { QStringLiteral("unknown approvalDecision") };
            }
            return r;
        },
        error);
}

std::optional<ExecHostRequest> ExecHostRequest::fromJson(const QByteArray &bytes, QString *error)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not an object");
        return std::nullopt;
    }
    return fromJson(document.object(), error);
}

QJsonObject ExecHostRequest::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("command"), QJsonArray::fromStringList(command));
    put(o, QStringLiteral("rawCommand"), rawCommand);
    put(o, QStringLiteral("cwd"), cwd);
    if (env) {
        QJsonObject map;
        for (auto it = env->cbegin(); it != env->cend(); ++it)
            map.insert(it.key(), it.value());
        o.insert(QStringLiteral("env"), map);
    }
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

std::optional<ExecHostRunResult> ExecHostRunResult::fromJson(const QJsonObject &o)
{
    return guarded(
        [&] {
            ExecHostRunResult r;
            r.exitCode = optionalInteger(o, QStringLiteral("exitCode"));
            r.timedOut = requiredBool(o, QStringLiteral("timedOut"));
            r.success = requiredBool(o, QStringLiteral("success"));
            r.stdoutText = requiredString(o, QStringLiteral("stdout"));
            r.stderrText = requiredString(o, QStringLiteral("stderr"));
            r.error = recordString(o, QStringLiteral("error"));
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

std::optional<ExecHostError> ExecHostError::fromJson(const QJsonObject &o)
{
    return guarded(
        [&] {
            return ExecHostError { requiredString(o, QStringLiteral("code")),
                requiredString(o, QStringLiteral("message")), recordString(o, QStringLiteral("reason")) };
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

std::optional<ExecHostResponse> ExecHostResponse::fromJson(const QJsonObject &o)
{
    return guarded(
        [&] {
            ExecHostResponse r;
            r.type = requiredString(o, QStringLiteral("type"));
            r.id = requiredString(o, QStringLiteral("id"));
            r.ok = requiredBool(o, QStringLiteral("ok"));
            if (isSet(o, QStringLiteral("payload"))) {
                r.payload = ExecHostRunResult::fromJson(requiredObject(o, QStringLiteral("payload")));
                if (!r.payload)
                    throw DecodeFailure { QStringLiteral("bad payload") };
            }
            if (isSet(o, QStringLiteral("error"))) {
                r.error = ExecHostError::fromJson(requiredObject(o, QStringLiteral("error")));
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
