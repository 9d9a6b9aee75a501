#include "Vantrel/ExecApprovals/ExecApprovalsFile.h"

#include "VantrelProtocol/Json.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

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

using protocol::AnyCodable;

// A member that is present and not null.
const AnyCodable *present(const AnyCodable &object, const char *key)
{
    const AnyCodable *value = object.find(QLatin1StringView(key));
    return value && !value->isNull() ? value : nullptr;
}

// A present member read by the record coding's rule for its kind; the kind's name on failure.
template<typename T> std::optional<T> optionalMember(const AnyCodable &object, const char *key, const char *kind)
{
    const AnyCodable *value = present(object, key);
    if (!value)
        return std::nullopt;
    std::optional<T> decoded = protocol::decode<T>(*value);
    if (!decoded)
        throw Failure { QLatin1String(key) + QStringLiteral(" is not ") + QLatin1String(kind) };
    return decoded;
}

std::optional<QString> optionalString(const AnyCodable &object, const char *key)
{
    return optionalMember<QString>(object, key, "a string");
}

std::optional<bool> optionalBool(const AnyCodable &object, const char *key)
{
    return optionalMember<bool>(object, key, "a boolean");
}

std::optional<double> optionalDouble(const AnyCodable &object, const char *key)
{
    return optionalMember<double>(object, key, "a number");
}

template<typename T, typename Parse>
std::optional<T> optionalEnum(const AnyCodable &object, const char *key, Parse parse)
{
    const std::optional<QString> raw = optionalString(object, key);
    if (!raw)
        return std::nullopt;
    const std::optional<T> value = parse(*raw);
    if (!value)
        throw Failure { QStringLiteral("unknown value \"%1\" for %2").arg(*raw, QLatin1String(key)) };
    return value;
}

const AnyCodable &requireObject(const AnyCodable &value, const QString &what)
{
    if (!value.isObject())
        throw Failure { what + QStringLiteral(" is not an object") };
    return value;
}

ExecApprovalsDefaults decodePolicy(const AnyCodable &object)
{
    ExecApprovalsDefaults policy;
    policy.security = optionalEnum<ExecSecurity>(object, "security", ExecPolicyCodec::security);
    policy.ask = optionalEnum<ExecAsk>(object, "ask", ExecPolicyCodec::ask);
    policy.askFallback = optionalEnum<ExecSecurity>(object, "askFallback", ExecPolicyCodec::security);
    policy.autoAllowSkills = optionalBool(object, "autoAllowSkills");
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

ExecAllowlistEntry decodeEntryOrThrow(const AnyCodable &object)
{
    ExecAllowlistEntry entry;
    const AnyCodable *pattern = present(object, "pattern");
    if (!pattern || !pattern->isString())
        throw Failure { QStringLiteral("allowlist entry without a pattern") };
    entry.pattern = pattern->asString();
    if (const std::optional<QString> id = optionalString(object, "id")) {
        entry.id = QUuid::fromString(*id);
        if (entry.id.isNull() || id->size() != 36)
            throw Failure { QStringLiteral("allowlist entry id is not a UUID") };
    } else {
        // Without an id an entry gets a fresh one each time it is read; written, it keeps it.
        entry.id = QUuid::createUuid();
    }
    entry.lastUsedAt = optionalDouble(object, "lastUsedAt");
    entry.lastUsedCommand = optionalString(object, "lastUsedCommand");
    entry.lastResolvedPath = optionalString(object, "lastResolvedPath");
    return entry;
}

ExecApprovalsFile decodeOrThrow(const AnyCodable &root)
{
    requireObject(root, QStringLiteral("the top level"));
    ExecApprovalsFile file;
    if (!present(root, "version"))
        throw Failure { QStringLiteral("version is missing") };
    file.version = *optionalMember<qint64>(root, "version", "an integer");
    if (const AnyCodable *socket = present(root, "socket")) {
        requireObject(*socket, QStringLiteral("socket"));
        ExecApprovalsSocketConfig config;
        config.path = optionalString(*socket, "path");
        config.token = optionalString(*socket, "token");
        file.socket = config;
    }
    if (const AnyCodable *defaults = present(root, "defaults"))
        file.defaults = decodePolicy(requireObject(*defaults, QStringLiteral("defaults")));
    if (const AnyCodable *agents = present(root, "agents")) {
        requireObject(*agents, QStringLiteral("agents"));
        QMap<QString, ExecApprovalsAgent> map;
        for (const auto &[key, value] : agents->members()) {
            const AnyCodable &object = requireObject(value, QStringLiteral("agent ") + key);
            ExecApprovalsAgent agent;
            agent.policy = decodePolicy(object);
            if (const AnyCodable *list = present(object, "allowlist")) {
                if (!list->isArray())
                    throw Failure { QStringLiteral("allowlist is not an array") };
                QList<ExecAllowlistEntry> entries;
                for (const AnyCodable &item : list->asArray())
                    entries.append(decodeEntryOrThrow(requireObject(item, QStringLiteral("allowlist entry"))));
                agent.allowlist = entries;
            }
            map.insert(key, agent);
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

std::optional<ExecAllowlistEntry> decodeEntry(const protocol::AnyCodable &object, QString *error)
{
    try {
        return decodeEntryOrThrow(requireObject(object, QStringLiteral("allowlist entry")));
    } catch (const Failure &failure) {
        if (error)
            *error = failure.message;
        return std::nullopt;
    }
}

std::optional<ExecApprovalsFile> decode(const protocol::AnyCodable &value, QString *error)
{
    try {
        return decodeOrThrow(value);
    } catch (const Failure &failure) {
        if (error)
            *error = failure.message;
        return std::nullopt;
    }
}

std::optional<ExecApprovalsFile> decode(const QByteArray &bytes, QString *error)
{
    protocol::JsonError parseError;
    const std::optional<protocol::AnyCodable> value = protocol::Json::parse(bytes, &parseError);
    if (!value) {
        if (error)
            *error = parseError.message;
        return std::nullopt;
    }
    return decode(*value, error);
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
