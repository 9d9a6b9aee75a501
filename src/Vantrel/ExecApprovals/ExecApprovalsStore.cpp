#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"

#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Support/FileNotices.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/PrivateFolder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace vantrel::ExecApprovalsStore {

namespace {

using ExecApprovalHelpers::trimmed;

const Logger &execApprovalsStoreLogger()
{
    static const Logger instance = Logger::make(QStringLiteral("exec-approvals"));
    return instance;
}

std::recursive_mutex &storeLock()
{
    static std::recursive_mutex lock;
    return lock;
}

QString stateDir()
{
    return VantrelPaths::stateDirURL();
}

double nowMs()
{
    return double(QDateTime::currentMSecsSinceEpoch());
}

void ensureSecureStateDirectory()
{
    const QString dir = stateDir();
    if (PrivateFolder::ensure(dir, {})) {
        execApprovalsStoreLogger().warning(
            QStringLiteral("exec approvals state dir permission hardening failed: cannot create ") + dir);
        return;
    }
    if (::chmod(QFile::encodeName(dir).constData(), 0700) != 0) {
        execApprovalsStoreLogger().warning(QStringLiteral("exec approvals state dir permission hardening failed: ")
            + QString::fromLocal8Bit(std::strerror(errno)));
    }
}

// How the file on disk was found.
struct Loaded
{
    ExecApprovalsFile file;
    bool exists = false;
    bool unusable = false; // present but unreadable, undecodable or of another version
    QByteArray raw;
};

Loaded loadDetailed()
{
    Loaded loaded;
    loaded.file = ExecApprovalsFile::empty();
    QFile file(fileURL());
    if (!file.exists())
        return loaded;
    loaded.exists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        execApprovalsStoreLogger().warning(QStringLiteral("exec approvals load failed: ") + file.errorString());
        loaded.unusable = true;
        return loaded;
    }
    loaded.raw = file.readAll();
    QString error;
    const std::optional<ExecApprovalsFile> decoded = ExecApprovalsJson::decode(loaded.raw, &error);
    if (!decoded) {
        execApprovalsStoreLogger().warning(QStringLiteral("exec approvals load failed: ") + error);
        loaded.unusable = true;
        return loaded;
    }
    if (decoded->version != 1) {
        loaded.unusable = true;
        return loaded;
    }
    loaded.file = *decoded;
    return loaded;
}

// Keeps what an unusable file held before it is replaced, private like the file itself.
void preserveUnusable(const Loaded &loaded)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
    const QString target = fileURL() + QStringLiteral(".bad-") + stamp;
    QFile source(fileURL());
    QByteArray bytes = loaded.raw;
    if (bytes.isEmpty() && source.open(QIODevice::ReadOnly))
        bytes = source.readAll();
    // It may hold the token: written like the file itself, never readable by others.
    if (const std::optional<QString> error
        = PrivateFiles::replaceFile(target, bytes, 0600, PrivateFiles::Links::replace)) {
        execApprovalsStoreLogger().error(
            QStringLiteral("exec approvals could not keep the unreadable file: ") + *error);
        return;
    }
    execApprovalsStoreLogger().warning(QStringLiteral("exec approvals file unreadable; kept a copy at ") + target);
    FileNotices::tellSetAside(
        fileURL(), target, QStringLiteral("The exec approvals file could not be read and was replaced by a new one."));
}

// Writes of earlier versions went through "<state>/.exec-approvals.XXXXXX"; a write killed
// before its rename left one behind, token included. Swept once per state folder and run.
// Called under the store lock.
void removeLegacyTemporaryFiles()
{
    static QSet<QString> swept;
    const QString dir = stateDir();
    if (swept.contains(dir))
        return;
    swept.insert(dir);
    PrivateFiles::removeStaleTemporaryFiles(dir, QStringLiteral(".exec-approvals."));
}

// Writes the file; the error's text when that failed. Called under the store lock.
std::optional<QString> writeLocked(const ExecApprovalsFile &file)
{
    const QByteArray bytes = ExecApprovalsJson::pretty(file);
    ensureSecureStateDirectory();
    removeLegacyTemporaryFiles();
    // The one writer of private files: mode set before the first byte, leftovers of killed
    // writes (copies of the token) removed, folder synced after the rename.
    const std::optional<QString> error
        = PrivateFiles::replaceFile(fileURL(), bytes, 0600, PrivateFiles::Links::replace);
    if (error)
        execApprovalsStoreLogger().error(QStringLiteral("exec approvals save failed: ") + *error);
    else
        for (const char *kind : { "exec-approvals", "always-allow" })
            FileNotices::savedAgain(QString::fromLatin1(kind), fileURL());
    return error;
}

// Hands a write's outcome to the caller that asked for it, or tells the user.
void report(const std::optional<QString> &error, QString *notSaved)
{
    if (notSaved)
        *notSaved = error.value_or(QString());
    else if (error)
        tellNotSaved(*error);
}

// `quiet`: a write that fails here is not reported (the caller's own write follows and
// reports).
ExecApprovalsFile ensureLocked(bool *wrote, bool quiet = false)
{
    ensureSecureStateDirectory();
    const Loaded loaded = loadDetailed();
    ExecApprovalsFile file = normalizeIncoming(loaded.file);
    if (!file.socket)
        file.socket = ExecApprovalsSocketConfig {};
    if (trimmed(file.socket->path.value_or(QString())).isEmpty())
        file.socket->path = defaultSocketPath();
    if (trimmed(file.socket->token.value_or(QString())).isEmpty())
        file.socket->token = generateToken();
    if (!file.agents)
        file.agents = QMap<QString, ExecApprovalsAgent> {};
    // Equal records encode to the same text, so comparing them is comparing their hashes
    // without encoding both: a file whose content is already normal is never rewritten.
    if (!loaded.exists || loaded.unusable || !(file == loaded.file)) {
        if (loaded.unusable)
            preserveUnusable(loaded);
        const std::optional<QString> error = writeLocked(file);
        if (!quiet)
            report(error, nullptr);
        if (wrote)
            *wrote = true;
    }
    return file;
}

QList<ExecAllowlistEntry> agentEntries(const ExecApprovalsFile &file, const QString &key)
{
    if (!file.agents)
        return {};
    const auto it = file.agents->constFind(key);
    if (it == file.agents->cend() || !it->allowlist)
        return {};
    return *it->allowlist;
}

} // namespace

QString fileURL()
{
    return stateDir() + QStringLiteral("/exec-approvals.json");
}

QString defaultSocketPath()
{
    return QDir(stateDir()).absoluteFilePath(QStringLiteral("exec-approvals.sock"));
}

QString agentKey(const std::optional<QString> &agentId)
{
    const QString key = trimmed(agentId.value_or(QString()));
    return key.isEmpty() ? QStringLiteral("main") : key;
}

void withLock(const std::function<void()> &work)
{
    std::lock_guard guard(storeLock());
    work();
}

ExecApprovalsFile loadFile()
{
    std::lock_guard guard(storeLock());
    return loadDetailed().file;
}

ExecApprovalsFile ensureFile()
{
    std::lock_guard guard(storeLock());
    return ensureLocked(nullptr);
}

ExecApprovalsResolved resolveFromFile(const ExecApprovalsFile &file, const std::optional<QString> &agentId)
{
    const QString key = agentKey(agentId);
    std::optional<ExecApprovalsAgent> agent;
    std::optional<ExecApprovalsAgent> wildcard;
    if (file.agents) {
        if (file.agents->contains(key))
            agent = file.agents->value(key);
        if (file.agents->contains(QStringLiteral("*")))
            wildcard = file.agents->value(QStringLiteral("*"));
    }
    const ExecApprovalsDefaults d = file.defaults.value_or(ExecApprovalsDefaults {});
    ExecApprovalsResolvedDefaults defaults;
    defaults.security = d.security.value_or(ExecSecurity::deny);
    defaults.ask = d.ask.value_or(ExecAsk::onMiss);
    defaults.askFallback = d.askFallback.value_or(ExecSecurity::deny);
    defaults.autoAllowSkills = d.autoAllowSkills.value_or(false);

    auto pick = [&](auto member, auto fallback) {
        if (agent && (agent->policy.*member))
            return *(agent->policy.*member);
        if (wildcard && (wildcard->policy.*member))
            return *(wildcard->policy.*member);
        return fallback;
    };
    ExecApprovalsResolvedDefaults resolvedAgent;
    resolvedAgent.security = pick(&ExecApprovalsDefaults::security, defaults.security);
    resolvedAgent.ask = pick(&ExecApprovalsDefaults::ask, defaults.ask);
    resolvedAgent.askFallback = pick(&ExecApprovalsDefaults::askFallback, defaults.askFallback);
    resolvedAgent.autoAllowSkills = pick(&ExecApprovalsDefaults::autoAllowSkills, defaults.autoAllowSkills);

    QList<ExecAllowlistEntry> combined;
    if (wildcard && wildcard->allowlist)
        combined += *wildcard->allowlist;
    if (agent && agent->allowlist)
        combined += *agent->allowlist;

    ExecApprovalsResolved resolved;
    resolved.url = fileURL();
    const std::optional<QString> socketPath = file.socket ? file.socket->path : std::nullopt;
    resolved.socketPath = expandPath(socketPath.value_or(defaultSocketPath()));
    resolved.token = file.socket ? file.socket->token.value_or(QString()) : QString();
    resolved.defaults = defaults;
    resolved.agent = resolvedAgent;
    resolved.allowlist = normalizeAllowlistEntries(combined, true).entries;
    resolved.file = file;
    return resolved;
}

ExecApprovalsResolved resolve(const std::optional<QString> &agentId)
{
    return resolveFromFile(ensureFile(), agentId);
}

ExecApprovalsResolvedDefaults resolveDefaults()
{
    return resolveFromFile(ensureFile(), std::nullopt).defaults;
}

ExecApprovalsSnapshot readSnapshot()
{
    std::lock_guard guard(storeLock());
    ExecApprovalsSnapshot snapshot;
    snapshot.path = QFileInfo(fileURL()).absoluteFilePath();
    snapshot.file = ExecApprovalsFile::empty();
    QFile file(fileURL());
    snapshot.exists = file.exists();
    if (!snapshot.exists) {
        snapshot.hash = hashRaw(std::nullopt);
        return snapshot;
    }
    std::optional<QByteArray> raw;
    if (file.open(QIODevice::ReadOnly))
        raw = file.readAll();
    if (raw) {
        const std::optional<ExecApprovalsFile> decoded = ExecApprovalsJson::decode(*raw);
        if (decoded && decoded->version == 1)
            snapshot.file = *decoded;
    }
    snapshot.hash = hashRaw(raw);
    return snapshot;
}

ExecApprovalsFile redactForSnapshot(const ExecApprovalsFile &file)
{
    ExecApprovalsFile redacted = file;
    const QString path = file.socket ? trimmed(file.socket->path.value_or(QString())) : QString();
    if (path.isEmpty()) {
        redacted.socket.reset();
    } else {
        redacted.socket = ExecApprovalsSocketConfig { path, std::nullopt };
    }
    return redacted;
}

void saveFile(const ExecApprovalsFile &file, QString *notSaved)
{
    std::lock_guard guard(storeLock());
    report(writeLocked(file), notSaved);
}

void tellNotSaved(const QString &error)
{
    FileNotices::tellNotSaved({ QStringLiteral("exec-approvals"), QStringLiteral("Exec approvals not saved"),
                                  QStringLiteral("Vantrel could not save the exec approvals"),
                                  QStringLiteral("Changes to them do not take effect.") },
        fileURL(), error);
}

void updateDefaults(const std::function<void(ExecApprovalsDefaults &)> &mutate, QString *notSaved)
{
    std::lock_guard guard(storeLock());
    ExecApprovalsFile file = ensureLocked(nullptr, true);
    ExecApprovalsDefaults defaults = file.defaults.value_or(ExecApprovalsDefaults {});
    mutate(defaults);
    file.defaults = defaults;
    report(writeLocked(file), notSaved);
}

void updateAgentSettings(
    const std::optional<QString> &agentId, const std::function<void(ExecApprovalsAgent &)> &mutate, QString *notSaved)
{
    std::lock_guard guard(storeLock());
    ExecApprovalsFile file = ensureLocked(nullptr, true);
    const QString key = agentKey(agentId);
    ExecApprovalsAgent agent = file.agents->value(key);
    mutate(agent);
    file.agents->insert(key, agent);
    report(writeLocked(file), notSaved);
}

std::optional<ExecAllowlistPatternValidationReason> addAllowlistEntry(
    const std::optional<QString> &agentId, const QString &pattern, QString *notSaved)
{
    const auto validated = ExecApprovalHelpers::validateAllowlistPattern(pattern);
    if (const auto *reason = std::get_if<ExecAllowlistPatternValidationReason>(&validated))
        return *reason;
    const QString value = std::get<QString>(validated);
    std::lock_guard guard(storeLock());
    ExecApprovalsFile file = ensureLocked(nullptr, true);
    const QString key = agentKey(agentId);
    ExecApprovalsAgent agent = file.agents->value(key);
    QList<ExecAllowlistEntry> entries = agent.allowlist.value_or(QList<ExecAllowlistEntry> {});
    const bool present = std::any_of(
        entries.cbegin(), entries.cend(), [&](const ExecAllowlistEntry &e) { return e.pattern == value; });
    if (!present) {
        ExecAllowlistEntry entry;
        entry.id = QUuid::createUuid();
        entry.pattern = value;
        entry.lastUsedAt = nowMs();
        entries.append(entry);
    }
    agent.allowlist = entries;
    file.agents->insert(key, agent);
    report(writeLocked(file), notSaved);
    return std::nullopt;
}

QList<ExecAllowlistRejectedEntry> updateAllowlist(
    const std::optional<QString> &agentId, const QList<ExecAllowlistEntry> &allowlist, QString *notSaved)
{
    std::lock_guard guard(storeLock());
    ExecApprovalsFile file = ensureLocked(nullptr, true);
    const QString key = agentKey(agentId);
    const NormalizedAllowlist normalized = normalizeAllowlistEntries(allowlist, true);
    ExecApprovalsAgent agent = file.agents->value(key);
    agent.allowlist = normalized.entries;
    file.agents->insert(key, agent);
    report(writeLocked(file), notSaved);
    return normalized.rejected;
}

void recordAllowlistUse(const std::optional<QString> &agentId, const QString &pattern, const QString &command,
    const std::optional<QString> &resolvedPath)
{
    std::lock_guard guard(storeLock());
    ExecApprovalsFile file = ensureLocked(nullptr, true);
    const QString key = agentKey(agentId);
    ExecApprovalsAgent agent = file.agents->value(key);
    QList<ExecAllowlistEntry> entries = agentEntries(file, key);
    const double now = nowMs();
    for (ExecAllowlistEntry &entry : entries) {
        if (entry.pattern != pattern)
            continue;
        entry.lastUsedAt = now;
        entry.lastUsedCommand = command;
        entry.lastResolvedPath = resolvedPath;
    }
    agent.allowlist = entries.isEmpty() ? std::nullopt : std::optional(entries);
    file.agents->insert(key, agent);
    report(writeLocked(file), nullptr);
}

ExecAllowlistEntry migrateLegacyPattern(const ExecAllowlistEntry &entry)
{
    const QString p = trimmed(entry.pattern);
    const QString r = trimmed(entry.lastResolvedPath.value_or(QString()));
    ExecAllowlistEntry migrated = entry;
    if (!p.isEmpty() && ExecApprovalHelpers::containsPathComponent(p))
        migrated.pattern = p;
    else if (!r.isEmpty() && ExecApprovalHelpers::containsPathComponent(r))
        migrated.pattern = r;
    else
        migrated.pattern = p;
    migrated.lastResolvedPath = r.isEmpty() ? std::nullopt : std::optional(r);
    return migrated;
}

NormalizedAllowlist normalizeAllowlistEntries(const QList<ExecAllowlistEntry> &entries, bool dropInvalid)
{
    NormalizedAllowlist result;
    for (const ExecAllowlistEntry &entry : entries) {
        ExecAllowlistEntry m = migrateLegacyPattern(entry);
        const QString p = trimmed(m.pattern);
        if (p.isEmpty()) {
            if (dropInvalid)
                result.rejected.append({ entry.id, p, ExecAllowlistPatternValidationReason::empty });
            continue;
        }
        if (!ExecApprovalHelpers::containsPathComponent(p) && dropInvalid) {
            result.rejected.append({ entry.id, p, ExecAllowlistPatternValidationReason::missingPathComponent });
            continue;
        }
        m.pattern = p;
        result.entries.append(m);
    }
    return result;
}

ExecApprovalsAgent mergeAgents(const ExecApprovalsAgent &current, const ExecApprovalsAgent &legacy)
{
    const QList<ExecAllowlistEntry> a
        = normalizeAllowlistEntries(current.allowlist.value_or(QList<ExecAllowlistEntry> {}), false).entries;
    const QList<ExecAllowlistEntry> b
        = normalizeAllowlistEntries(legacy.allowlist.value_or(QList<ExecAllowlistEntry> {}), false).entries;
    QList<ExecAllowlistEntry> kept;
    QSet<QString> seen;
    for (const ExecAllowlistEntry &entry : a + b) {
        const QString key = trimmed(entry.pattern).toLower();
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(entry);
    }
    ExecApprovalsAgent merged;
    merged.policy.security = current.policy.security ? current.policy.security : legacy.policy.security;
    merged.policy.ask = current.policy.ask ? current.policy.ask : legacy.policy.ask;
    merged.policy.askFallback = current.policy.askFallback ? current.policy.askFallback : legacy.policy.askFallback;
    merged.policy.autoAllowSkills
        = current.policy.autoAllowSkills ? current.policy.autoAllowSkills : legacy.policy.autoAllowSkills;
    if (!kept.isEmpty())
        merged.allowlist = kept;
    return merged;
}

ExecApprovalsFile normalizeIncoming(const ExecApprovalsFile &file)
{
    ExecApprovalsFile result = file;
    ExecApprovalsSocketConfig socket = file.socket.value_or(ExecApprovalsSocketConfig {});
    socket.path = ExecApprovalHelpers::nonBlank(socket.path);
    socket.token = ExecApprovalHelpers::nonBlank(socket.token);
    result.socket = socket;

    QMap<QString, ExecApprovalsAgent> agents = file.agents.value_or(QMap<QString, ExecApprovalsAgent> {});
    const QString legacyKey = QStringLiteral("default");
    const QString mainKey = QStringLiteral("main");
    if (agents.contains(legacyKey)) {
        const ExecApprovalsAgent legacy = agents.value(legacyKey);
        if (agents.contains(mainKey))
            agents.insert(mainKey, mergeAgents(agents.value(mainKey), legacy));
        else
            agents.insert(mainKey, legacy);
        agents.remove(legacyKey);
    }
    for (auto it = agents.begin(); it != agents.end(); ++it) {
        if (!it->allowlist)
            continue;
        const QList<ExecAllowlistEntry> entries = normalizeAllowlistEntries(*it->allowlist, false).entries;
        it->allowlist = entries.isEmpty() ? std::nullopt : std::optional(entries);
    }
    result.agents = agents.isEmpty() ? std::nullopt : std::optional(agents);
    result.version = 1;
    return result;
}

QString hashFile(const ExecApprovalsFile &file)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(ExecApprovalsJson::compact(file), QCryptographicHash::Sha256).toHex());
}

QString hashRaw(const std::optional<QByteArray> &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.value_or(QByteArray()), QCryptographicHash::Sha256).toHex());
}

QString generateToken()
{
    if (sodium_init() < 0)
        return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QByteArray bytes(24, '\0');
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    const QString token
        = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    return token;
}

QString expandPath(const QString &text)
{
    const QString value = trimmed(text);
    if (value == QStringLiteral("~"))
        return QDir::homePath();
    if (value.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + QLatin1Char('/') + value.mid(2);
    return value;
}

} // namespace vantrel::ExecApprovalsStore
