#pragma once
// The gateway's configuration file, read tolerantly and written whole.
//
// Reading tries strict JSON first and then JSON5. A read whose file is the one read before and
// unchanged since (same inode, size and times, and left alone for a while before that read)
// answers the earlier parse; anything else reads the file afresh. A file that cannot be used
// (larger than 32 MB, unreadable, not an object) reads as empty until it changes, and the
// user is told once (FileNotices), as is a write that fails. Writing stamps "meta", writes pretty JSON with sorted
// keys atomically (the previous file's mode is kept, 0600 for a new file, set before the file is moved into place),
// flags signs of damage against the previous file and appends one line per write attempt to "logs/config-audit.jsonl"
// in the state folder. A file that exists but cannot be parsed is copied aside ("<name>.bak-<UTC time>") before it is
// replaced.
//
// Nothing here throws: reads give an empty root, writes report a ConfigSaveOutcome. Callable
// from any thread; concurrent saves race and the later rename wins.

#include "VantrelProtocol/AnyCodable.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

// The whole configuration: the root object of the file. Values are the seven JSON kinds.
using ConfigRoot = protocol::AnyCodable::Object;

struct ConfigSaveOutcome
{
    enum class Status {
        written, // the file was replaced
        readOnly, // Nix mode: the configuration is managed elsewhere; nothing was written
        failed, // serialising, creating the folder or writing failed; the old file stands
        skipped, // nothing to change (for example no host or no port given)
        invalid, // the input cannot be written (for example a port outside 1 to 65535)
    };
    Status status = Status::written;
    QString message; // for failed and invalid: what went wrong, for the user

    bool ok() const { return status == Status::written || status == Status::skipped; }
};

// What the file needs of the running application. The app installs its own at start; tests
// swap parts of it. Every member has a working default.
struct ConfigFileHooks
{
    std::function<bool()> isNixMode; // default: VANTREL_NIX_MODE is "1"
    std::function<bool()> isRunningTests; // default: VANTREL_RUNNING_TESTS is "1"
    std::function<QString()> appVersion; // default: the application's version
    std::function<QDateTime()> now; // default: the current time
};

namespace VantrelConfigFile {

void setHooks(ConfigFileHooks hooks);
ConfigFileHooks hooks();

ConfigRoot loadDict();
// The same, without a copy: the parse shared by every reader while the file stays unchanged
// (never null; empty when the file is missing or unreadable).
std::shared_ptr<const ConfigRoot> loadShared();
ConfigSaveOutcome saveDict(const ConfigRoot &root);
// How many times the file's bytes were read from disk since the start (for tests and
// diagnostics: an unchanged file, usable or not, is read once).
quint64 readCount();

// Bytes to a root object: strict JSON first, then JSON5. Absent when neither gives an object.
std::optional<ConfigRoot> parseConfigData(QByteArrayView bytes);
// Trimmed gateway.mode, absent when missing, not text or empty.
std::optional<QString> gatewayMode(const ConfigRoot &root);

// gateway.port as a positive integer, without an upper bound (callers that put it into a URL
// or a command line use usableGatewayPort()).
std::optional<qint64> gatewayPort();
// gateway.port when it is a usable TCP port (1 to 65535). A port present but outside that
// range gives absent and a problem text for the user.
std::optional<int> usableGatewayPort(QString *problem = nullptr);
bool isUsablePort(qint64 port);

QString hostKey(const QString &host);
ConfigSaveOutcome setRemoteGatewayUrl(const QString &host, std::optional<qint64> port);
ConfigSaveOutcome clearRemoteGatewayUrl();
bool browserControlEnabled(bool defaultValue);

// Path of the write audit log in the current state folder.
QString auditLogPath();

} // namespace VantrelConfigFile
} // namespace vantrel
