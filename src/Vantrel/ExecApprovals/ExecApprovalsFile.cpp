#include "Vantrel/ExecApprovals/ExecApprovalsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace vantrel {

ExecApprovalsFile ExecApprovalsFile::empty()
{
    ExecApprovalsFile file;
    file.agents = QMap<QString, ExecApprovalsAgent> {};
    return file;
}

namespace ExecApprovalsJson {

namespace {

// A decoding failure: the first one wins and stops the decoder.
struct Failure
{
    QString message;
};

bool present(const QJsonObject &object, const QString &key)
{
    return object.contains(key) && !object.value(key).isNull();
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    if (!present(object, key))
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw Failure { key + QStringLiteral(" is not a string") };
    return value.toString();
}

std::optional<bool> optionalBool(const QJsonObject &object, const QString &key)
{
    if (!present(object, key))
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        throw Failure { key + QStringLiteral(" is not a boolean") };
    return value.toBool();
}

std::optional<double> optionalDouble(const QJsonObject &object, const QString &key)
{
    if (!present(object, key))
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw Failure { key + QStringLiteral(" is not a number") };
    return value.toDouble();
}

template<typename T, typename Parse>
std::optional<T> optionalEnum(const QJsonObject &object, const QString &key, Parse parse)
{
    const std::optional<QString> raw = optionalString(object, key);
    if (!raw)
        return std::nullopt;
    const std::optional<T> value = parse(*raw);
    if (!value)
        throw Failure { QStringLiteral("unknown value \"%1\" for %2").arg(*raw, key) };
    return value;
}

QJsonObject requireObject(const QJsonValue &value, const QString &what)
{
    if (!value.isObject())
        throw Failure { what + QStringLiteral(" is not an object") };
    return value.toObject();
}

ExecApprovalsDefaults decodePolicy(const QJsonObject &object)
{
    ExecApprovalsDefaults policy;
    policy.security = optionalEnum<ExecSecurity>(object, QStringLiteral("security"), ExecPolicyCodec::security);
    policy.ask = optionalEnum<ExecAsk>(object, QStringLiteral("ask"), ExecPolicyCodec::ask);
    policy.askFallback = optionalEnum<ExecSecurity>(object, QStringLiteral("askFallback"), ExecPolicyCodec::security);
    policy.autoAllowSkills = optionalBool(object, QStringLiteral("autoAllowSkills"));
    return policy;
}

void encodePolicy(QJsonObject &object, const ExecApprovalsDefaults &policy)
{
    if (policy.security)
        object.insert(QStringLiteral("security"), ExecPolicyCodec::raw(*policy.security));
    if (policy.ask)
        object.insert(QStringLiteral("ask"), ExecPolicyCodec::raw(*policy.ask));
    if (policy.askFallback)
        object.insert(QStringLiteral("askFallback"), ExecPolicyCodec::raw(*policy.askFallback));
    if (policy.autoAllowSkills)
        object.insert(QStringLiteral("autoAllowSkills"), *policy.autoAllowSkills);
}

ExecAllowlistEntry decodeEntryOrThrow(const QJsonObject &object)
{
    ExecAllowlistEntry entry;
    if (!present(object, QStringLiteral("pattern")) || !object.value(QStringLiteral("pattern")).isString())
        throw Failure { QStringLiteral("allowlist entry without a pattern") };
    entry.pattern = object.value(QStringLiteral("pattern")).toString();
    if (const std::optional<QString> id = optionalString(object, QStringLiteral("id"))) {
        entry.id = QUuid::fromString(*id);
        if (entry.id.isNull() || id->size() != 36)
            throw Failure { QStringLiteral("allowlist entry id is not a UUID") };
    } else {
        // Without an id an entry gets a fresh one each time it is read; written, it keeps it.
        entry.id = QUuid::createUuid();
    }
    entry.lastUsedAt = optionalDouble(object, QStringLiteral("lastUsedAt"));
    entry.lastUsedCommand = optionalString(object, QStringLiteral("lastUsedCommand"));
    entry.lastResolvedPath = optionalString(object, QStringLiteral("lastResolvedPath"));
    return entry;
}

ExecApprovalsFile decodeOrThrow(const QJsonObject &root)
{
    ExecApprovalsFile file;
    if (!present(root, QStringLiteral("version")))
        throw Failure { QStringLiteral("version is missing") };
    const QJsonValue version = root.value(QStringLiteral("version"));
    const double number = version.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!version.isDouble() || !std::isfinite(number) || std::floor(number) != number || std::abs(number) > 9.0e15)
        throw Failure { QStringLiteral("version is not an integer") };
    file.version = qint64(number);
    if (present(root, QStringLiteral("socket"))) {
        const QJsonObject socket = requireObject(root.value(QStringLiteral("socket")), QStringLiteral("socket"));
        ExecApprovalsSocketConfig config;
        config.path = optionalString(socket, QStringLiteral("path"));
        config.token = optionalString(socket, QStringLiteral("token"));
        file.socket = config;
    }
    if (present(root, QStringLiteral("defaults")))
        file.defaults = decodePolicy(requireObject(root.value(QStringLiteral("defaults")), QStringLiteral("defaults")));
    if (present(root, QStringLiteral("agents"))) {
        const QJsonObject agents = requireObject(root.value(QStringLiteral("agents")), QStringLiteral("agents"));
        QMap<QString, ExecApprovalsAgent> map;
        for (auto it = agents.begin(); it != agents.end(); ++it) {
            const QJsonObject object = requireObject(it.value(), QStringLiteral("agent ") + it.key());
            ExecApprovalsAgent agent;
            agent.policy = decodePolicy(object);
            if (present(object, QStringLiteral("allowlist"))) {
                const QJsonValue list = object.value(QStringLiteral("allowlist"));
                if (!list.isArray())
                    throw Failure { QStringLiteral("allowlist is not an array") };
                QList<ExecAllowlistEntry> entries;
                for (const QJsonValue &item : list.toArray())
                    entries.append(decodeEntryOrThrow(requireObject(item, QStringLiteral("allowlist entry"))));
                agent.allowlist = entries;
            }
            map.insert(it.key(), agent);
        }
        file.agents = map;
    }
    return file;
}

} // namespace

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject encode(const ExecAllowlistEntry &entry)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), uuidText(entry.id));
    object.insert(QStringLiteral("pattern"), entry.pattern);
    if (entry.lastUsedAt)
        object.insert(QStringLiteral("lastUsedAt"), *entry.lastUsedAt);
    if (entry.lastUsedCommand)
        object.insert(QStringLiteral("lastUsedCommand"), *entry.lastUsedCommand);
    if (entry.lastResolvedPath)
        object.insert(QStringLiteral("lastResolvedPath"), *entry.lastResolvedPath);
    return object;
}

QJsonObject encode(const ExecApprovalsDefaults &defaults)
{
    QJsonObject object;
    encodePolicy(object, defaults);
    return object;
}

QJsonObject encode(const ExecApprovalsFile &file)
{
    QJsonObject root;
    root.insert(QStringLiteral("version"), double(file.version));
    if (file.socket) {
        QJsonObject socket;
        if (file.socket->path)
            socket.insert(QStringLiteral("path"), *file.socket->path);
        if (file.socket->token)
            socket.insert(QStringLiteral("token"), *file.socket->token);
        root.insert(QStringLiteral("socket"), socket);
    }
    if (file.defaults)
        root.insert(QStringLiteral("defaults"), encode(*file.defaults));
    if (file.agents) {
        QJsonObject agents;
        for (auto it = file.agents->cbegin(); it != file.agents->cend(); ++it) {
            QJsonObject agent;
            encodePolicy(agent, it->policy);
            if (it->allowlist) {
                QJsonArray list;
                for (const ExecAllowlistEntry &entry : *it->allowlist)
                    list.append(encode(entry));
                agent.insert(QStringLiteral("allowlist"), list);
            }
            agents.insert(it.key(), agent);
        }
        root.insert(QStringLiteral("agents"), agents);
    }
    return root;
}

QJsonObject encodeSnapshot(const ExecApprovalsSnapshot &snapshot)
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), snapshot.path);
    object.insert(QStringLiteral("exists"), snapshot.exists);
    object.insert(QStringLiteral("hash"), snapshot.hash);
    object.insert(QStringLiteral("file"), encode(snapshot.file));
    return object;
}

std::optional<ExecAllowlistEntry> decodeEntry(const QJsonObject &object, QString *error)
{
    try {
        return decodeEntryOrThrow(object);
    } catch (const Failure &failure) {
        if (error)
            *error = failure.message;
        return std::nullopt;
    }
}

std::optional<ExecApprovalsFile> decode(const QJsonObject &object, QString *error)
{
    try {
        return decodeOrThrow(object);
    } catch (const Failure &failure) {
        if (error)
            *error = failure.message;
        return std::nullopt;
    }
}

std::optional<ExecApprovalsFile> decode(const QByteArray &bytes, QString *error)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("the top level is not an object");
        return std::nullopt;
    }
    return decode(document.object(), error);
}

QByteArray pretty(const ExecApprovalsFile &file)
{
    // QJsonObject keeps its keys sorted, so the output is in key order at every level.
    return QJsonDocument(encode(file)).toJson(QJsonDocument::Indented);
}

QByteArray compact(const ExecApprovalsFile &file)
{
    return QJsonDocument(encode(file)).toJson(QJsonDocument::Compact);
}

} // namespace ExecApprovalsJson

} // namespace vantrel
