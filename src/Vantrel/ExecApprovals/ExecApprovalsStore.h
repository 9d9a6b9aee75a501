#pragma once
// The only reader and writer of the approvals file. Every operation reads the file afresh,
// works on plain records and, when it changes something, writes the whole file back: pretty
// JSON with sorted keys, written to a private (0600) temporary file that then replaces the
// old one, in a state folder kept at 0700. Nothing throws: read failures fall back to the
// empty file (the built-in deny policy), write failures are logged and told to the user once
// per cause: by the store, or by a caller that asks for the failure (`notSaved`) to say what it
// means for what the user did.
//
// Every read-modify-write holds one process-wide lock, so the socket tasks, the node runtime,
// the settings and the application state never lose each other's edits. A file that cannot
// be read or decoded, or has another version, is kept as "exec-approvals.json.bad-<UTC time>"
// (0600) before ensureFile replaces it.

#include "Vantrel/ExecApprovals/ExecApprovalsFile.h"

#include <functional>
#include <variant>

namespace vantrel::ExecApprovalsStore {

QString fileURL();
QString defaultSocketPath();

ExecApprovalsFile loadFile();
ExecApprovalsFile ensureFile();
ExecApprovalsResolved resolveFromFile(const ExecApprovalsFile &file, const std::optional<QString> &agentId);
ExecApprovalsResolved resolve(const std::optional<QString> &agentId = std::nullopt);
ExecApprovalsResolvedDefaults resolveDefaults();
ExecApprovalsSnapshot readSnapshot();
ExecApprovalsFile redactForSnapshot(const ExecApprovalsFile &file);

// The writes. Given `notSaved`, a write that fails puts its reason there (and one that succeeds
// empties it) and the caller tells the user; without it the store tells them (tellNotSaved).
void saveFile(const ExecApprovalsFile &file, QString *notSaved = nullptr);
void updateDefaults(const std::function<void(ExecApprovalsDefaults &)> &mutate, QString *notSaved = nullptr);
void updateAgentSettings(const std::optional<QString> &agentId, const std::function<void(ExecApprovalsAgent &)> &mutate,
    QString *notSaved = nullptr);
std::optional<ExecAllowlistPatternValidationReason> addAllowlistEntry(
    const std::optional<QString> &agentId, const QString &pattern, QString *notSaved = nullptr);
QList<ExecAllowlistRejectedEntry> updateAllowlist(
    const std::optional<QString> &agentId, const QList<ExecAllowlistEntry> &allowlist, QString *notSaved = nullptr);
void recordAllowlistUse(const std::optional<QString> &agentId, const QString &pattern, const QString &command,
    const std::optional<QString> &resolvedPath);
// Tells the user, once per cause, that the file could not be saved (`error` as a write gave it)
// and that changes to it do not take effect.
void tellNotSaved(const QString &error);
// Runs a whole read-modify-write of the caller's under the store's lock (the lock is
// reentrant, so the store's own operations may be called inside).
void withLock(const std::function<void()> &work);

ExecApprovalsFile normalizeIncoming(const ExecApprovalsFile &file);
QString hashFile(const ExecApprovalsFile &file);
QString hashRaw(const std::optional<QByteArray> &text);
QString generateToken();
QString expandPath(const QString &text);

// Internal steps, public for their tests.
struct NormalizedAllowlist
{
    QList<ExecAllowlistEntry> entries;
    QList<ExecAllowlistRejectedEntry> rejected;
};
NormalizedAllowlist normalizeAllowlistEntries(const QList<ExecAllowlistEntry> &entries, bool dropInvalid);
ExecAllowlistEntry migrateLegacyPattern(const ExecAllowlistEntry &entry);
ExecApprovalsAgent mergeAgents(const ExecApprovalsAgent &current, const ExecApprovalsAgent &legacy);
// The agent key: trimmed id, "main" when absent or blank.
QString agentKey(const std::optional<QString> &agentId);

} // namespace vantrel::ExecApprovalsStore
