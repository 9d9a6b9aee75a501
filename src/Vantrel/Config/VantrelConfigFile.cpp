#include "VantrelConfigFile.h"

#include "Vantrel/Config/Json5Reader.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Platform/FileStamp.h"
#include "Vantrel/Support/FileNotices.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/PrivateAppend.h"
#include "VantrelKit/Text/NonEmptyText.h"
#include "VantrelProtocol/Json.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::VantrelConfigFile {

using protocol::AnyCodable;

namespace {

const Logger &configFileLog()
{
    static const Logger logger = Logger::make(QStringLiteral("config"));
    return logger;
}

struct HookSlot
{
    QMutex mutex;
    ConfigFileHooks hooks;
};

HookSlot &hookSlot()
{
    static HookSlot slot;
    return slot;
}

ConfigFileHooks withDefaults(ConfigFileHooks h)
{
    if (!h.isNixMode)
        h.isNixMode = [] { return qEnvironmentVariable("VANTREL_NIX_MODE") == QLatin1String("1"); };
    if (!h.isRunningTests)
        h.isRunningTests = [] { return qEnvironmentVariable("VANTREL_RUNNING_TESTS") == QLatin1String("1"); };
    if (!h.appVersion)
        h.appVersion = [] { return QCoreApplication::applicationVersion(); };
    if (!h.now)
        h.now = [] { return QDateTime::currentDateTimeUtc(); };
    return h;
}

// ISO 8601 internet date-time in UTC, whole seconds.
QString isoTimestamp(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// Far beyond any real configuration; a larger file is refused rather than read into memory.
constexpr qint64 maxConfigBytes = 32 * 1024 * 1024;

std::optional<QByteArray> readFile(const QString &path, QString *errorMessage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorMessage)
            *errorMessage = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = PrivateFiles::readAtMost(file, maxConfigBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        if (errorMessage)
            *errorMessage = file.errorString();
        return std::nullopt;
    }
    if (bytes.size() > maxConfigBytes) {
        if (errorMessage)
            *errorMessage = QStringLiteral("the file is larger than %1 MB").arg(maxConfigBytes / (1024 * 1024));
        return std::nullopt;
    }
    return bytes;
}

// The last parse of the file. Several readers ask for the configuration on every pass of the
// node registration loop (about once a second); while the file stays the same they share one
// parse, kept only once the file had settled when it was read (FileStamp says why).
//
// A file that cannot be used (too large, unreadable, not an object) is remembered the same way,
// so that a broken 30 MB file is not read and parsed again at every access; the user is told
// once. A failure read while the file was still being written is confirmed by one more read
// once it has settled.
struct ParsedFile
{
    QMutex mutex;
    QString path;
    FileStamp stamp;
    std::shared_ptr<const ConfigRoot> root;
    bool failed = false;
    bool settled = false;
};

std::atomic<quint64> fileReads { 0 };

QString unreadableNoticeKey(const QString &path)
{
    return QStringLiteral("config-unreadable:") + path;
}

void tellUnreadable(const QString &path, const QString &reason)
{
    FileNotices::tell({ unreadableNoticeKey(path), QStringLiteral("Configuration file unreadable"),
        QStringLiteral("Vantrel cannot read %1 (%2) and goes on as if it were empty. The file is left as it is; "
                       "fix or remove it to use it again.")
            .arg(path, reason) });
}

ParsedFile &parsedFile()
{
    static ParsedFile slot;
    return slot;
}

AnyCodable::Object objectMember(const ConfigRoot &root, const QString &key)
{
    const auto it = root.find(key);
    if (it != root.end() && it->second.isObject())
        return it->second.asObject();
    return {};
}

bool hasObjectMember(const ConfigRoot &root, const QString &key)
{
    const auto it = root.find(key);
    return it != root.end() && it->second.isObject();
}

void stampMeta(ConfigRoot &root, const ConfigFileHooks &h, const QDateTime &now)
{
    AnyCodable::Object meta = objectMember(root, QStringLiteral("meta"));
    QString version = h.appVersion();
    if (version.isEmpty())
        version = QStringLiteral("macos-app");
    meta.insert_or_assign(QStringLiteral("lastTouchedVersion"), AnyCodable(version));
    meta.insert_or_assign(QStringLiteral("lastTouchedAt"), AnyCodable(isoTimestamp(now)));
    root.insert_or_assign(QStringLiteral("meta"), AnyCodable(std::move(meta)));
}

AnyCodable optionalText(const std::optional<QString> &value)
{
    return value ? AnyCodable(*value) : AnyCodable();
}

// Appends one line; every failure here is swallowed so that the audit never fails a save.
void appendConfigWriteAudit(const AnyCodable::Object &record, const ConfigFileHooks &h)
{
    AnyCodable::Array argv;
    if (QCoreApplication::instance()) {
        const QStringList arguments = QCoreApplication::arguments();
        for (qsizetype i = 0; i < arguments.size() && i < 8; ++i)
            argv.emplace_back(arguments.at(i));
    }
    AnyCodable::Object line {
        { QStringLiteral("ts"), AnyCodable(isoTimestamp(h.now())) },
        { QStringLiteral("source"), AnyCodable("macos-vantrel-config-file") },
        { QStringLiteral("event"), AnyCodable("config.write") },
        { QStringLiteral("pid"), AnyCodable(qint64(QCoreApplication::applicationPid())) },
        { QStringLiteral("argv"), AnyCodable(std::move(argv)) },
    };
    for (const auto &[key, value] : record)
        line.insert_or_assign(key, value);
    auto text = protocol::Json::serialize(AnyCodable(std::move(line)), protocol::Json::Format::Compact);
    if (!text)
        return;
    text->append('\n');

    const QString logsDir = VantrelPaths::stateDirURL() + QStringLiteral("/logs");
    if (!VantrelPaths::ensurePrivateDirectory(logsDir))
        return;
    PrivateAppend::append(auditLogPath(), *text, PrivateAppend::Links::follow);
}

// Keeps a copy of a file we could not parse (or not even read) before it is replaced, so
// that a hand edit with a typo is never lost to a read-modify-write. Bytes we hold are copied
// owner-only; a file we could not read is kept by a second link to it.
bool backUpUnusable(
    const QString &configPath, const std::optional<QByteArray> &bytes, const QDateTime &now, QString *error)
{
    const QString base
        = configPath + QStringLiteral(".bak-") + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString failure = QStringLiteral("could not keep a copy of the unreadable configuration: ");
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString candidate = attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        if (!bytes) {
            if (::link(QFile::encodeName(configPath).constData(), QFile::encodeName(candidate).constData()) != 0) {
                if (errno == EEXIST)
                    continue;
                *error = failure + QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
        } else {
            QFile copy(candidate);
            if (!copy.open(
                    QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                if (copy.exists())
                    continue;
                *error = failure + copy.errorString();
                return false;
            }
            if (copy.write(*bytes) != bytes->size() || !copy.flush()) {
                *error = failure + copy.errorString();
                copy.close();
                QFile::remove(candidate);
                return false;
            }
            copy.close();
        }
        configFileLog().warning(QStringLiteral("config unreadable, kept a copy before replacing it"),
            { { QStringLiteral("path"), configPath }, { QStringLiteral("copy"), candidate } });
        FileNotices::tellSetAside(configPath, candidate,
            QStringLiteral("The configuration file could not be read and was replaced by a new one."));
        return true;
    }
    *error = failure + QStringLiteral("too many copies");
    return false;
}

// The mode of the file being replaced (through symbolic links), or owner-only for a new one:
// the file can hold the gateway's token and password.
mode_t modeForReplacement(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 07777;
    return 0600;
}

// Through the kit's private-file writer: the mode is set before any byte is written, the
// leftovers of killed writes are removed and the folder is synced after the rename. A link
// at the path (a configuration kept elsewhere) stays a link.
bool writeAtomically(const QString &path, const QByteArray &text, QString *error)
{
    if (const auto failure
        = PrivateFiles::replaceFile(path, text, int(modeForReplacement(path)), PrivateFiles::Links::follow)) {
        *error = *failure;
        return false;
    }
    return true;
}

} // namespace

void setHooks(ConfigFileHooks h)
{
    QMutexLocker lock(&hookSlot().mutex);
    hookSlot().hooks = std::move(h);
}

ConfigFileHooks hooks()
{
    QMutexLocker lock(&hookSlot().mutex);
    return withDefaults(hookSlot().hooks);
}

QString auditLogPath()
{
    return VantrelPaths::stateDirURL() + QStringLiteral("/logs/config-audit.jsonl");
}

std::optional<ConfigRoot> parseConfigData(QByteArrayView bytes)
{
    if (auto strict = protocol::Json::parse(bytes); strict && strict->isObject())
        return strict->asObject();
    auto relaxed = Json5Reader::parse(bytes);
    if (!relaxed || !relaxed->isObject())
        return std::nullopt;
    configFileLog().notice(QStringLiteral("config parsed with JSON5 decoder"));
    return relaxed->asObject();
}

std::optional<QString> gatewayMode(const ConfigRoot &root)
{
    const auto gateway = root.find(QStringLiteral("gateway"));
    if (gateway == root.end())
        return std::nullopt;
    const AnyCodable *mode = gateway->second.find(QStringLiteral("mode"));
    if (!mode || !mode->isString())
        return std::nullopt;
    return nonEmpty(mode->asString());
}

std::shared_ptr<const ConfigRoot> loadShared()
{
    static const auto empty = std::make_shared<const ConfigRoot>();
    const QString path = VantrelPaths::configURL();
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return empty;
    const FileStamp stamp = FileStamp::of(info);
    const bool settled = stamp.isSettled(hooks().now().toMSecsSinceEpoch());
    ParsedFile &parsed = parsedFile();
    {
        QMutexLocker lock(&parsed.mutex);
        if (parsed.root && parsed.path == path && parsed.stamp == stamp
            && (!parsed.failed || parsed.settled || !settled))
            return parsed.root;
    }
    const auto remember = [&](std::shared_ptr<const ConfigRoot> root, bool failed) {
        QMutexLocker lock(&parsed.mutex);
        parsed.path = path;
        parsed.stamp = stamp;
        parsed.root = std::move(root);
        parsed.failed = failed;
        parsed.settled = settled;
    };
    // The size says so before a byte is read.
    if (S_ISREG(info.st_mode) && info.st_size > maxConfigBytes) {
        const QString error = QStringLiteral("the file is larger than %1 MB").arg(maxConfigBytes / (1024 * 1024));
        configFileLog().warning(QStringLiteral("config read failed: ") + error);
        remember(empty, true);
        tellUnreadable(path, error);
        return empty;
    }
    QString error;
    ++fileReads;
    const auto bytes = readFile(path, &error);
    if (!bytes) {
        configFileLog().warning(QStringLiteral("config read failed: ") + error);
        remember(empty, true);
        tellUnreadable(path, error);
        return empty;
    }
    auto root = parseConfigData(*bytes);
    if (!root) {
        configFileLog().warning(QStringLiteral("config JSON root invalid"));
        remember(empty, true);
        tellUnreadable(path, QStringLiteral("it is not a JSON object"));
        return empty;
    }
    FileNotices::forget(unreadableNoticeKey(path));
    auto shared = std::make_shared<const ConfigRoot>(std::move(*root));
    if (settled)
        remember(shared, false);
    return shared;
}

quint64 readCount()
{
    return fileReads.load();
}

ConfigRoot loadDict()
{
    return *loadShared();
}

ConfigSaveOutcome saveDict(const ConfigRoot &root)
{
    const ConfigFileHooks h = hooks();
    if (h.isNixMode() && !h.isRunningTests())
        return { ConfigSaveOutcome::Status::readOnly,
            QStringLiteral("The configuration is read-only: it is managed by Nix.") };

    const QString path = VantrelPaths::configURL();
    const QDateTime now = h.now();

    // The previous file, for the damage checks.
    std::optional<QByteArray> previous;
    const bool existing = QFileInfo::exists(path);
    if (existing)
        previous = readFile(path, nullptr);
    bool hasMetaBefore = false;
    bool previousUnparsable = existing && !previous;
    std::optional<QString> modeBefore;
    if (previous) {
        const auto previousRoot = parseConfigData(*previous);
        previousUnparsable = !previousRoot;
        if (previousRoot) {
            hasMetaBefore = hasObjectMember(*previousRoot, QStringLiteral("meta"));
            modeBefore = gatewayMode(*previousRoot);
        }
    }

    ConfigRoot stamped = root;
    stampMeta(stamped, h, now);
    const std::optional<QString> modeAfter = gatewayMode(stamped);
    const bool hasMetaAfter = hasObjectMember(stamped, QStringLiteral("meta"));

    AnyCodable::Object record {
        { QStringLiteral("configPath"), AnyCodable(path) },
        { QStringLiteral("existsBefore"), AnyCodable(previous.has_value()) },
        { QStringLiteral("previousBytes"), previous ? AnyCodable(qint64(previous->size())) : AnyCodable() },
        { QStringLiteral("hasMetaBefore"), AnyCodable(hasMetaBefore) },
        { QStringLiteral("hasMetaAfter"), AnyCodable(hasMetaAfter) },
        { QStringLiteral("gatewayModeBefore"), optionalText(modeBefore) },
        { QStringLiteral("gatewayModeAfter"), optionalText(modeAfter) },
    };

    QString error;
    protocol::JsonError jsonError;
    const auto text = protocol::Json::serialize(AnyCodable(stamped), protocol::Json::Format::Pretty, &jsonError);
    bool ok = text.has_value();
    if (!ok)
        error = QStringLiteral("the configuration cannot be written as JSON: ") + jsonError.message;
    if (ok)
        ok = VantrelPaths::ensurePrivateDirectory(QFileInfo(path).absolutePath(), &error);
    if (ok && previousUnparsable)
        ok = backUpUnusable(path, previous, now, &error);
    if (ok)
        ok = writeAtomically(path, *text, &error);

    if (!ok) {
        configFileLog().error(QStringLiteral("config save failed: ") + error);
        FileNotices::tellNotSaved({ QStringLiteral("config"), QStringLiteral("Configuration not saved"),
                                      QStringLiteral("Vantrel could not save the gateway configuration"),
                                      QStringLiteral("Changes made now are not kept.") },
            path, error);
        record.insert_or_assign(QStringLiteral("result"), AnyCodable("failed"));
        record.insert_or_assign(QStringLiteral("nextBytes"), AnyCodable());
        record.insert_or_assign(QStringLiteral("suspicious"), AnyCodable(AnyCodable::Array {}));
        record.insert_or_assign(QStringLiteral("error"), AnyCodable(error));
        appendConfigWriteAudit(record, h);
        return { ConfigSaveOutcome::Status::failed, error };
    }

    const qint64 nextBytes = text->size();
    AnyCodable::Array flags;
    QStringList flagTexts;
    if (previous) {
        const qint64 previousBytes = previous->size();
        if (previousBytes > 511 && nextBytes < previousBytes / 2)
            flagTexts << QStringLiteral("size-drop:%1->%2").arg(previousBytes).arg(nextBytes);
        if (!hasMetaBefore)
            flagTexts << QStringLiteral("missing-meta-before-write");
        if (modeBefore && !modeAfter)
            flagTexts << QStringLiteral("gateway-mode-removed");
    }
    for (const QString &flag : flagTexts)
        flags.emplace_back(flag);
    if (!flagTexts.isEmpty())
        configFileLog().warning(QStringLiteral("config write anomaly (") + flagTexts.join(QStringLiteral(", "))
            + QStringLiteral(") at ") + path);
    FileNotices::savedAgain(QStringLiteral("config"), path);
    record.insert_or_assign(QStringLiteral("result"), AnyCodable("success"));
    record.insert_or_assign(QStringLiteral("nextBytes"), AnyCodable(nextBytes));
    record.insert_or_assign(QStringLiteral("suspicious"), AnyCodable(std::move(flags)));
    appendConfigWriteAudit(record, h);
    return { ConfigSaveOutcome::Status::written, {} };
}

std::optional<qint64> gatewayPort()
{
    const auto shared = loadShared();
    const ConfigRoot &root = *shared;
    const auto gateway = root.find(QStringLiteral("gateway"));
    if (gateway == root.end() || !gateway->second.isObject())
        return std::nullopt;
    const AnyCodable *port = gateway->second.find(QStringLiteral("port"));
    if (!port)
        return std::nullopt;
    if (port->isInteger())
        return port->asInteger() > 0 ? std::optional<qint64>(port->asInteger()) : std::nullopt;
    if (port->isDouble()) {
        const double whole = std::trunc(port->asDouble());
        if (std::isfinite(whole) && whole > 0 && whole < 9223372036854775808.0)
            return qint64(whole);
        return std::nullopt;
    }
    if (port->isString()) {
        const QString text = port->asString().trimmed();
        qsizetype start = (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) ? 1 : 0;
        if (text.size() <= start)
            return std::nullopt;
        for (qsizetype i = start; i < text.size(); ++i) {
            if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
                return std::nullopt;
        }
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (ok && value > 0)
            return value;
    }
    return std::nullopt;
}

bool isUsablePort(qint64 port)
{
    return port >= 1 && port <= 65535;
}

std::optional<int> usableGatewayPort(QString *problem)
{
    const auto port = gatewayPort();
    if (!port)
        return std::nullopt;
    if (!isUsablePort(*port)) {
        const QString message
            = QStringLiteral("The gateway port %1 in %2 is invalid: a port must be between 1 and 65535.")
                  .arg(*port)
                  .arg(VantrelPaths::configURL());
        configFileLog().warning(QStringLiteral("config gateway port invalid"), { { QStringLiteral("port"), *port } });
        if (problem)
            *problem = message;
        return std::nullopt;
    }
    return int(*port);
}

QString hostKey(const QString &host)
{
    const QString text = host.trimmed().toLower();
    if (text.isEmpty())
        return {};
    if (text.contains(QLatin1Char(':')))
        return text;
    for (const QChar c : text) {
        if (!(c.isDigit() && c.unicode() < 0x80) && c != QLatin1Char('.')) {
            const QStringList pieces = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
            return pieces.isEmpty() ? QString() : pieces.first();
        }
    }
    return text;
}

ConfigSaveOutcome setRemoteGatewayUrl(const QString &host, std::optional<qint64> port)
{
    if (!port || *port < 1)
        return { ConfigSaveOutcome::Status::skipped, {} };
    QString trimmedHost = host.trimmed();
    if (trimmedHost.isEmpty())
        return { ConfigSaveOutcome::Status::skipped, {} };
    if (!isUsablePort(*port))
        return { ConfigSaveOutcome::Status::invalid,
            QStringLiteral("The port %1 is invalid: a port must be between 1 and 65535.").arg(*port) };
    // A host is spliced into a URL: refuse anything that would change the URL's structure.
    for (const QChar c : trimmedHost) {
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')
            || c == QLatin1Char('@') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return { ConfigSaveOutcome::Status::invalid,
                QStringLiteral("The host name \"%1\" is invalid.").arg(trimmedHost) };
    }
    // IPv6 literals need brackets, or the port would read as part of the address.
    if (trimmedHost.contains(QLatin1Char(':')) && !trimmedHost.startsWith(QLatin1Char('[')))
        trimmedHost = QLatin1Char('[') + trimmedHost + QLatin1Char(']');

    ConfigRoot root = loadDict();
    AnyCodable::Object gateway = objectMember(root, QStringLiteral("gateway"));
    AnyCodable::Object remote = objectMember(gateway, QStringLiteral("remote"));
    QString scheme = QStringLiteral("ws");
    if (const auto it = remote.find(QStringLiteral("url")); it != remote.end() && it->second.isString()) {
        const QUrl present(it->second.asString().trimmed(), QUrl::StrictMode);
        if (present.isValid() && !present.scheme().isEmpty())
            scheme = present.scheme();
    }
    remote.insert_or_assign(QStringLiteral("url"),
        AnyCodable(scheme + QStringLiteral("://") + trimmedHost + QLatin1Char(':') + QString::number(*port)));
    gateway.insert_or_assign(QStringLiteral("remote"), AnyCodable(std::move(remote)));
    root.insert_or_assign(QStringLiteral("gateway"), AnyCodable(std::move(gateway)));
    return saveDict(root);
}

ConfigSaveOutcome clearRemoteGatewayUrl()
{
    ConfigRoot root = loadDict();
    AnyCodable::Object gateway = objectMember(root, QStringLiteral("gateway"));
    if (const auto it = gateway.find(QStringLiteral("remote")); it != gateway.end() && it->second.isObject()) {
        AnyCodable::Object remote = it->second.asObject();
        if (remote.erase(QStringLiteral("url")) > 0) {
            if (remote.empty())
                gateway.erase(QStringLiteral("remote"));
            else
                gateway.insert_or_assign(QStringLiteral("remote"), AnyCodable(std::move(remote)));
        }
    }
    if (gateway.empty())
        root.erase(QStringLiteral("gateway"));
    else
        root.insert_or_assign(QStringLiteral("gateway"), AnyCodable(std::move(gateway)));
    return saveDict(root);
}

bool browserControlEnabled(bool defaultValue)
{
    const auto shared = loadShared();
    const ConfigRoot &root = *shared;
    const auto browser = root.find(QStringLiteral("browser"));
    if (browser == root.end())
        return defaultValue;
    const AnyCodable *enabled = browser->second.find(QStringLiteral("enabled"));
    if (enabled && enabled->isBool())
        return enabled->asBool();
    return defaultValue;
}

} // namespace vantrel::VantrelConfigFile
